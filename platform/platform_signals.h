// Inside the platform: the ending signal the watch thread noted once the
// screen was set, or 0.
#pragma once

int platform_signal_noted();
