// The fixture every whole-program test starts from: a private Xvfb server,
// the expected art loaded, one run of the game, all of it stopped after the
// test. A failed run keeps its files for a look.
#pragma once

#include <gtest/gtest.h>

#include "expected.h"
#include "harness.h"

class program_test : public ::testing::Test {
protected:
    x_server x;
    program_run run;

    void SetUp() override
    {
        ASSERT_TRUE(start_x_server(x)) << "cannot start Xvfb";
        art();
    }

    void TearDown() override
    {
        kill_program(run);
        stop_x_server(x);
        if (!HasFailure())
            remove_run_files(run);
    }
};
