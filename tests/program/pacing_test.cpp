// Frames reach the display one 60 Hz period apart: the real program's
// menu loop watched from the X server's side, with the DAMAGE extension,
// the way the pacing bench's damage watcher sees it. Pictures left to the
// library's own flushes arrive 10 or 20 ms apart instead.
#include <gtest/gtest.h>

#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "expected.h"
#include "harness.h"
#include "program_test.h"

namespace {

// How long the menu is watched, and the share of the gaps between
// deliveries that must be one period (16 or 17 ms on the server's
// millisecond clock, give or take a few). Seen: 97 % on a quiet machine,
// 41 to 48 % with three busy loops per core and other tests beside it
// (late frames and the ones that catch up); pictures left to the library's
// flushes, 7 % on a quiet machine and 10 to 15 % on that busy one.
const double WATCH_SECONDS = 2.0;
const unsigned long PERIOD_LOW_MS = 13, PERIOD_HIGH_MS = 18;
const double PERIOD_SHARE = 0.3;

// Server times (ms) at which pictures reached the root window during the
// next `seconds`: damage a couple of ms apart is one delivery, one flush of
// the program's requests.
std::vector<unsigned long> watch_deliveries(const x_server &x, double seconds)
{
    std::vector<unsigned long> deliveries;
    Display *dpy = XOpenDisplay((":" + std::to_string(x.display)).c_str());
    if (!dpy)
        return deliveries;
    int event_base, error_base;
    if (XDamageQueryExtension(dpy, &event_base, &error_base)) {
        Damage damage = XDamageCreate(dpy, DefaultRootWindow(dpy), XDamageReportRawRectangles);
        XSync(dpy, False);
        unsigned long last = 0;
        for (double end = now_seconds() + seconds; now_seconds() < end;) {
            while (XPending(dpy)) {
                XEvent ev;
                XNextEvent(dpy, &ev);
                if (ev.type != event_base + XDamageNotify)
                    continue;
                unsigned long t = ((const XDamageNotifyEvent *)&ev)->timestamp;
                if (deliveries.empty() || t - last > 2)
                    deliveries.push_back(t);
                last = t;
            }
            pollfd fd = { ConnectionNumber(dpy), POLLIN, 0 };
            poll(&fd, 1, 10);
        }
        XDamageDestroy(dpy, damage);
    }
    XCloseDisplay(dpy);
    return deliveries;
}

} // namespace

class Pacing : public program_test {};

// The menu loop sends one full picture a frame: the server receives them
// about 16.7 ms apart. The median gap is printed, not checked: a busy
// machine keeps it at 17 ms, but the library's flushes give 19 ms, too
// near to tell apart.
TEST_F(Pacing, MenuFramesReachTheServerAPeriodApart)
{
    start_program(run, &x, program_config());
    ASSERT_TRUE(wait_until([&] { return menu_selection_shown(take_screenshot(x)) == 1; }, 25))
        << "no menu\n" << program_stderr(run);
    std::vector<unsigned long> deliveries = watch_deliveries(x, WATCH_SECONDS);
    ASSERT_GT(deliveries.size(), 30u) << "the server saw too few pictures";
    std::vector<unsigned long> gaps;
    int in_period = 0;
    for (size_t i = 1; i < deliveries.size(); i++) {
        unsigned long g = deliveries[i] - deliveries[i - 1];
        gaps.push_back(g);
        in_period += g >= PERIOD_LOW_MS && g <= PERIOD_HIGH_MS;
    }
    std::vector<unsigned long> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    unsigned long median = sorted[sorted.size() / 2];
    double share = (double)in_period / gaps.size();
    std::string seen = "gaps (ms):";
    for (unsigned long g : gaps)
        seen += " " + std::to_string(g);
    printf("%zu deliveries in %.1f s; median gap %lu ms; %.0f %% of the gaps %lu-%lu ms\n", deliveries.size(),
           WATCH_SECONDS, median, 100 * share, PERIOD_LOW_MS, PERIOD_HIGH_MS);
    EXPECT_GE(share, PERIOD_SHARE) << seen;
}
