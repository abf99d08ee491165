// Watches, from the X server's side, when pictures reach the display while
// a program runs: a separate X client that asks the DAMAGE extension for
// every rectangle drawn on the root window (and its windows), stamps each
// event with its server time and its receive time, and prints figures.
//
//   damage_watch [--xserver-pid PID] [--first-picture] -- PROGRAM ARGS...
//
// The program's standard output is read line by line:
//   "@start NS AREA"   its measured stretch starts (CLOCK_MONOTONIC ns);
//                      AREA is the pixels one of its frames sends
//   "@end NS FRAMES"   it ends, after FRAMES frames
//   "fig KEY VALUE"    a figure of its own, passed on
// Figures are printed as "fig KEY VALUE" lines. Events a few ms apart are
// one delivery (one flush of the client's requests). With --first-picture
// the program is stopped as soon as a tenth of the screen shows non-black
// pixels, and the times from its exec to the first lit pixel and to that
// picture are printed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

static const double PERIOD_MS = 1000.0 / 60.0;
static const double GAP_MS = 3.0;    // events closer than this are one delivery

struct damage_event {
    double t_ms;        // receive time, CLOCK_MONOTONIC
    unsigned long server_ms;
    long area;
};

struct delivery {
    double t_ms;        // first event
    unsigned long server_ms;
    long area;
};

static double now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// utime + stime of a process in seconds, from /proc; -1 when unreadable.
static double process_cpu_s(int pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE *f = fopen(path, "r");
    if (!f)
        return -1;
    char buf[1024];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    const char *p = strrchr(buf, ')');
    if (!p)
        return -1;
    unsigned long utime = 0, stime = 0;
    // Fields after the name: state(3) ... utime(14) stime(15).
    if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return -1;
    return (double)(utime + stime) / sysconf(_SC_CLK_TCK);
}

static double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[(size_t)std::lround(p * (v.size() - 1))];
}

// Non-black pixels in the rectangle of the root window.
static long lit_pixels(Display *dpy, Window root, const XRectangle &r)
{
    XImage *img = XGetImage(dpy, root, r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
    if (!img)
        return 0;
    long lit = 0;
    for (int y = 0; y < img->height; y++)
        for (int x = 0; x < img->width; x++)
            lit += (XGetPixel(img, x, y) & 0xffffff) != 0;
    XDestroyImage(img);
    return lit;
}

// Groups the events of [t0, t1] into deliveries and prints their figures.
static void print_delivery(const std::vector<damage_event> &events, double t0, double t1, long frame_area,
                           long frames)
{
    std::vector<delivery> d;
    double last = -1e9;
    for (const damage_event &e : events) {
        if (e.t_ms < t0 || e.t_ms > t1)
            continue;
        if (e.t_ms - last > GAP_MS)
            d.push_back({ e.t_ms, e.server_ms, 0 });
        d.back().area += e.area;
        last = e.t_ms;
    }
    printf("fig deliveries %zu\n", d.size());
    if (getenv("DAMAGE_WATCH_DUMP"))
        for (const delivery &x : d)
            fprintf(stderr, "delivery %.3f %lu %ld\n", x.t_ms - t0, x.server_ms, x.area);
    if (d.size() < 2)
        return;
    std::vector<double> gaps, server_gaps;
    int hist[6] = { 0 };
    for (size_t i = 1; i < d.size(); i++) {
        double g = d[i].t_ms - d[i - 1].t_ms;
        gaps.push_back(g);
        server_gaps.push_back((double)(d[i].server_ms - d[i - 1].server_ms));
        hist[g < 7 ? 0 : g < 13 ? 1 : g < 18.5 ? 2 : g < 25 ? 3 : g < 35 ? 4 : 5]++;
    }
    // Rate and drift from a least-squares line through the delivery times
    // against the frames delivered before each (counted by area, so that a
    // frame split over two flushes or two frames in one count right), so
    // that the 10 ms jitter of the first and last one does not count.
    double n = d.size(), sx = 0, sy = 0, sxx = 0, sxy = 0, frames_before = 0;
    for (size_t i = 0; i < d.size(); i++) {
        double x = frame_area > 0 ? frames_before : (double)i;
        double y = d[i].t_ms - d[0].t_ms;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        frames_before += (double)d[i].area / frame_area;
    }
    double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    printf("fig delivery_hz %.3f\n", 1000.0 / slope);
    printf("fig delivery_p50_ms %.3f\n", percentile(gaps, 0.5));
    printf("fig delivery_p99_ms %.3f\n", percentile(gaps, 0.99));
    printf("fig delivery_max_ms %.3f\n", percentile(gaps, 1.0));
    printf("fig delivery_server_p50_ms %.0f\n", percentile(server_gaps, 0.5));
    printf("fig delivery_server_p99_ms %.0f\n", percentile(server_gaps, 0.99));
    printf("fig delivery_drift_ms_per_min %.2f\n", (slope - PERIOD_MS) / slope * 60000.0);
    printf("fig gaps_under_7ms %d\n", hist[0]);
    printf("fig gaps_10ms %d\n", hist[1]);
    printf("fig gaps_16.7ms %d\n", hist[2]);
    printf("fig gaps_20ms %d\n", hist[3]);
    printf("fig gaps_30ms %d\n", hist[4]);
    printf("fig gaps_over_35ms %d\n", hist[5]);
    if (frame_area > 0) {
        // A delivery that carries the pixels of n frames merged n - 1 of
        // them; one that carries under half a frame is part of a frame
        // split over two flushes.
        long merged = 0, split = 0, area = 0;
        for (const delivery &x : d) {
            long k = std::lround((double)x.area / frame_area);
            merged += k > 1 ? k - 1 : 0;
            split += k < 1;
            area += x.area;
        }
        printf("fig frames_presented %ld\n", frames);
        printf("fig frames_seen_by_server %ld\n", std::lround((double)area / frame_area));
        printf("fig frames_merged %ld\n", merged);
        printf("fig frames_split %ld\n", split);
    }
}

int main(int argc, char **argv)
{
    int xserver_pid = 0;
    bool first_picture = false;
    int a = 1;
    for (; a < argc && strcmp(argv[a], "--") != 0; a++) {
        if (!strcmp(argv[a], "--xserver-pid") && a + 1 < argc)
            xserver_pid = atoi(argv[++a]);
        else if (!strcmp(argv[a], "--first-picture"))
            first_picture = true;
    }
    if (a + 1 >= argc) {
        fprintf(stderr, "usage: damage_watch [--xserver-pid PID] [--first-picture] -- PROGRAM ARGS...\n");
        return 2;
    }
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        fprintf(stderr, "damage_watch: no display\n");
        return 1;
    }
    int damage_event_base, damage_error_base;
    if (!XDamageQueryExtension(dpy, &damage_event_base, &damage_error_base)) {
        fprintf(stderr, "damage_watch: the X server has no DAMAGE extension\n");
        return 1;
    }
    Window root = DefaultRootWindow(dpy);
    XDamageCreate(dpy, root, XDamageReportRawRectangles);
    XSync(dpy, False);

    // Let the screen settle (a program that just closed its window leaves
    // repaints behind): 300 ms without damage, at most 3 s.
    for (double quiet_since = now_ms(), give_up = quiet_since + 3000; now_ms() < give_up;) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            quiet_since = now_ms();
        }
        if (now_ms() - quiet_since > 300)
            break;
        usleep(10000);
    }

    int out[2];
    if (pipe(out) != 0)
        return 1;
    double exec_ms = now_ms();
    pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        dup2(out[1], 1);
        close(out[1]);
        execvp(argv[a + 1], argv + a + 1);
        _exit(127);
    }
    close(out[1]);

    std::vector<damage_event> events;
    events.reserve(1 << 16);
    std::string line_buf;
    double t_start = -1, t_end = -1, first_damage = -1, first_lit = -1, first_screen = -1;
    long first_lit_pixels = 0, flashes = 0;
    double candidate = -1;
    double xcpu_start = -1, xcpu_end = -1;
    long frame_area = 0, frames = 0;
    bool pipe_open = true;
    int xfd = ConnectionNumber(dpy);

    while (pipe_open) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type != damage_event_base + XDamageNotify)
                continue;
            const XDamageNotifyEvent *de = (const XDamageNotifyEvent *)&ev;
            double t = now_ms();
            events.push_back({ t, de->timestamp, (long)de->area.width * de->area.height });
            if (first_damage < 0)
                first_damage = t;
            // Any lit pixel, then a picture over a tenth of the screen that
            // is still there 100 ms later (a flash that goes black again
            // is counted, not taken for the picture).
            if (first_picture && first_screen < 0) {
                long lit = lit_pixels(dpy, root, de->area);
                if (lit > 0 && first_lit < 0) {
                    first_lit = t;
                    first_lit_pixels = lit;
                }
                long tenth = (long)DisplayWidth(dpy, 0) * DisplayHeight(dpy, 0) / 10;
                if (lit >= tenth) {
                    if (candidate < 0)
                        candidate = t;
                    else if (t - candidate >= 100) {
                        first_screen = candidate;
                        kill(child, SIGTERM);
                    }
                } else if (candidate >= 0 && (long)de->area.width * de->area.height >= tenth) {
                    flashes++;
                    candidate = -1;
                }
            }
        }
        pollfd fds[2] = { { xfd, POLLIN, 0 }, { out[0], POLLIN, 0 } };
        if (poll(fds, 2, 100) < 0)
            continue;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buf[4096];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) {
                pipe_open = false;
                continue;
            }
            line_buf.append(buf, n);
            size_t nl;
            while ((nl = line_buf.find('\n')) != std::string::npos) {
                std::string line = line_buf.substr(0, nl);
                line_buf.erase(0, nl + 1);
                long long ns = 0;
                long value = 0;
                if (sscanf(line.c_str(), "@start %lld %ld", &ns, &value) == 2) {
                    t_start = ns / 1e6;
                    frame_area = value;
                    xcpu_start = process_cpu_s(xserver_pid);
                } else if (sscanf(line.c_str(), "@end %lld %ld", &ns, &value) == 2) {
                    t_end = ns / 1e6;
                    frames = value;
                    xcpu_end = process_cpu_s(xserver_pid);
                } else {
                    printf("%s\n", line.c_str());
                }
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    XSync(dpy, False);
    while (XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
    }

    if (first_picture) {
        if (first_damage >= 0)
            printf("fig exec_to_first_damage_ms %.1f\n", first_damage - exec_ms);
        if (first_lit >= 0) {
            printf("fig exec_to_first_lit_pixel_ms %.1f\n", first_lit - exec_ms);
            printf("fig first_lit_pixels %ld\n", first_lit_pixels);
        }
        printf("fig flashes_before_first_picture %ld\n", flashes);
        if (first_screen >= 0)
            printf("fig exec_to_first_picture_ms %.1f\n", first_screen - exec_ms);
        else
            printf("fig exec_to_first_picture_ms none\n");
    }
    if (t_start >= 0 && t_end > t_start) {
        if (xserver_pid > 0 && xcpu_start >= 0 && xcpu_end >= 0)
            printf("fig xserver_cpu_pct %.2f\n", 100.0 * (xcpu_end - xcpu_start) / ((t_end - t_start) / 1e3));
        // The last frame's requests may reach the server a flush later.
        print_delivery(events, t_start, t_end + 25.0, frame_area, frames);
    }
    fflush(stdout);
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0 && !first_picture) {
        fprintf(stderr, "damage_watch: %s ended with status %d\n", argv[a + 1], WEXITSTATUS(status));
        return 1;
    }
    return 0;
}
