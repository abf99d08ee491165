/*
 * Rebuilds the pages the program should draw as 8-bit bitmaps, from the pictures and font in
 * data.dat, and measures how well a screenshot agrees with them. The pages hold palette indices,
 * and the comparisons turn each index into a screen colour through screen_rgb just before use. On
 * these comparisons rest the waits that press keys and poll the screen until the menu, the running
 * game or the end of a move is seen. The loaded art, the menu pages and the start text are kept in
 * function statics, so later polls reuse them. A few helpers work out expected text, dates and
 * music lengths instead of pictures.
 */
#include "expected.h"

#include <cerrno>
#include <ctime>
#include <fstream>
#include <functional>
#include <cstdlib>
#include <algorithm>
#include <utility>

#include "common/colors.h"
#include "common/midi_events.h"
#include "screens/records_layout.h"

static const char *TITLE_LINE = "Zentova v1.0 - by EZT";
// Index 0 is null so that an item's number, 1 to 5, is also its index.
static const char *MENU_LABELS[6] = { nullptr, "INICIAR", "VER RECORDES", "CREDITOS", "INSTRUCOES", "SAIR" };
static const char *AUTHOR_NOTICE = "(c) 2026 Equipe Zentova";

// Loads the data file on the first call and returns the same pointer afterwards. A failed load
// aborts the whole test process, so callers use the result without a check.
DATAFILE *art()
{
    static DATAFILE *data = nullptr;
    if (!data) {
        // SYSTEM_NONE is enough for memory bitmaps and data files, so the tests can draw pages
        // without opening a screen of their own.
        install_allegro(SYSTEM_NONE, &errno, atexit);
        // Set before the load, because load_datafile can convert pictures to the current depth,
        // while the code below reads their pixels as palette indices.
        set_color_depth(8);
        std::string path = build_dir() + "/data.dat";
        data = load_datafile(path.c_str());
        if (!data) {
            fprintf(stderr, "cannot load %s\n", path.c_str());
            abort();
        }
    }
    return data;
}

// The bitmap still belongs to the loaded data file, so callers must neither draw on it nor destroy
// it. The index is not checked and has to be that of a picture.
BITMAP *art_bitmap(int index)
{
    return (BITMAP *)art()[index].dat;
}

FONT *art_font()
{
    return (FONT *)art()[DAT_FONT].dat;
}

// The library's 6-bit to 8-bit scale: v appears on screen as (v << 2) | (v >> 4).
uint32_t screen_rgb(int palette_index)
{
    const RGB &c = ((const RGB *)art()[DAT_PALETTE].dat)[palette_index];
    // Palette components run from 0 to 63. Repeating the top two bits at the bottom stretches them
    // over the full range: 63 gives 252 | 3 = 255, and 32 gives 128 | 2 = 130.
    uint32_t r = (c.r << 2) | (c.r >> 4);
    uint32_t g = (c.g << 2) | (c.g >> 4);
    uint32_t b = (c.b << 2) | (c.b >> 4);
    return (r << 16) | (g << 8) | b;
}

// The new bitmap belongs to the caller. Its depth is fixed at 8 whatever the current colour depth
// is, so getpixel on a page gives a palette index.
BITMAP *new_page(int color)
{
    BITMAP *page = create_bitmap_ex(8, 640, 480);
    clear_to_color(page, color);
    return page;
}

// Half the width is rounded down, so a text 101 pixels wide starts at 320 - 50 = 270.
int centred_x(const char *text)
{
    return 640 / 2 - text_length(art_font(), text) / 2;
}

// The outline is the same text drawn eight times, one pixel off in every direction, and the text
// itself goes on last so that it stays on top. A negative outline_color means no outline; the -1
// passed to textout_ex keeps the background transparent.
void page_text(BITMAP *page, const char *text, int x, int y, int outline_color)
{
    if (outline_color >= 0)
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                if (dx || dy)
                    textout_ex(page, art_font(), text, x + dx, y + dy, outline_color, -1);
    textout_ex(page, art_font(), text, x, y, COLOR_TEXT, -1);
}

// Style 1 takes the usual outline, 2 the outline of the start text, and other values none.
void page_centred(BITMAP *page, const char *text, int y, int style)
{
    int outline = style == 1 ? COLOR_OUTLINE : style == 2 ? COLOR_OUTLINE_GO : -1;
    page_text(page, text, centred_x(text), y, outline);
}

// The right and bottom edges are outside, so an area of width 0 contains nothing.
static bool inside(const screen_area &r, int x, int y)
{
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// A shot of another size counts as 307200 mismatches, so it can never pass for a match and its
// pixels are not read. A pixel in several skipped areas is simply skipped.
int count_mismatches(const screenshot &shot, BITMAP *page, screen_area area, const std::vector<screen_area> &skip)
{
    if (shot.w != 640 || shot.h != 480)
        return 640 * 480;
    // A width of 0 stands for the whole page, which is how menu_selection_shown asks for it. Other
    // areas must lie inside the page, since getpixel gives -1 outside it and that is no palette
    // index.
    if (area.w == 0)
        area = { 0, 0, 640, 480 };
    int bad = 0;
    for (int y = area.y; y < area.y + area.h; y++)
        for (int x = area.x; x < area.x + area.w; x++) {
            bool skipped = false;
            for (const screen_area &r : skip)
                skipped = skipped || inside(r, x, y);
            if (!skipped && shot.at(x, y) != screen_rgb(getpixel(page, x, y)))
                bad++;
        }
    return bad;
}

// Gives the share of the sprite's visible pixels that the shot shows in the right colour, from 0
// to 1, so callers can set a threshold for a picture that is partly covered or moving.
double sprite_match(const screenshot &shot, BITMAP *sprite, int x0, int y0)
{
    if (shot.w != 640 || shot.h != 480)
        return 0;
    int visible = 0, matching = 0;
    for (int y = 0; y < sprite->h; y++)
        for (int x = 0; x < sprite->w; x++) {
            int c = getpixel(sprite, x, y);
            // Colour 0 is transparent in an 8-bit sprite, so what lies behind it does not count.
            // Pixels past the right or bottom edge are left out too; x0 and y0 must not be
            // negative.
            if (c == 0 || x0 + x >= 640 || y0 + y >= 480)
                continue;
            visible++;
            if (shot.at(x0 + x, y0 + y) == screen_rgb(c))
                matching++;
        }
    // A sprite with nothing visible gives 0, no match, instead of dividing by zero.
    return visible ? (double)matching / visible : 0;
}

int brightest_channel(const screenshot &shot)
{
    int top = 0;
    for (uint32_t p : shot.rgb) {
        int m = std::max({ (int)(p >> 16) & 255, (int)(p >> 8) & 255, (int)p & 255 });
        top = std::max(top, m);
    }
    // An empty shot counts as fully bright, so it cannot be taken for a black screen.
    return shot.rgb.empty() ? 255 : top;
}

// The intro picture drawn on the cleared screen.
BITMAP *intro_page()
{
    BITMAP *page = new_page(0);
    draw_sprite(page, art_bitmap(DAT_SPLASH), 0, 0);
    return page;
}

// The menu as a frame of its loop draws it, without the brackets.
BITMAP *menu_page(int selection)
{
    BITMAP *page = new_page(COLOR_PAPER);
    draw_sprite(page, art_bitmap(DAT_PANEL_PICTURE), 1, 1);
    textout_ex(page, art_font(), AUTHOR_NOTICE, centred_x(AUTHOR_NOTICE), 460, COLOR_TEXT, -1);
    // This clears the part of the picture behind the items, so it has to come after the picture
    // and before the labels.
    rectfill(page, 100, 240, 550, 400, COLOR_PAPER);
    // Item 1 is at y 260 and item 5 at y 340. Only the chosen one is outlined, and that is what
    // tells the five pages apart.
    for (int item = 1; item <= 5; item++)
        page_text(page, MENU_LABELS[item], centred_x(MENU_LABELS[item]), 240 + 20 * item,
                  item == selection ? COLOR_OUTLINE : -1);
    return page;
}

BITMAP *credits_page()
{
    BITMAP *page = new_page(COLOR_PAPER);
    // The picture starts at y 112 and the last line of text is at y 125, so the picture is drawn
    // first to keep the text on top.
    draw_sprite(page, art_bitmap(DAT_PANEL_PICTURE), 15, 112);
    page_centred(page, TITLE_LINE, 10, 1);
    page_centred(page, "Desenvolvimento geral :", 45, 1);
    page_centred(page, "Equipe Zentova", 60, 0);
    page_centred(page, "Agradecimentos :", 80, 1);
    page_centred(page, "GNU C++ (g++ 12)", 95, 0);
    page_centred(page, "Allegro Game Library", 110, 0);
    page_centred(page, "Imagens geradas pelo proprio codigo do jogo", 125, 0);
    return page;
}

BITMAP *instructions_page()
{
    static const char *lines[4] = {
        "Alinhe 4 bolas de mesma cor e ganhe 10 pontos",
        "Alinhe 5 bolas de mesma cor e ganhe 15 pontos",
        "Alinhe 6 bolas de mesma cor e ganhe 25 pontos",
        "Alinhe 7 bolas de mesma cor e ganhe 100 pontos"
    };
    BITMAP *page = new_page(COLOR_PAPER);
    draw_sprite(page, art_bitmap(DAT_PANEL_PICTURE), 15, 223);
    page_centred(page, TITLE_LINE, 10, 1);
    page_centred(page, "Instrucoes Gerais do jogo", 30, 1);
    // Row k has 4 + k balls 20 pixels apart, and its text moves right by the same step. With k = 3
    // the seventh ball is at x 155 and the text starts at 185; with k = 0 they are at 95 and 125.
    for (int k = 0; k < 4; k++) {
        for (int i = 0; i < 4 + k; i++)
            draw_sprite(page, art_bitmap(1 + k), 35 + 20 * i, 80 + 30 * k);
        textout_ex(page, art_font(), lines[k], 125 + 20 * k, 80 + 30 * k, COLOR_TEXT, -1);
    }
    textout_ex(page, art_font(), "Use as setas direita/esquerda para mover o cursor", 80, 200, COLOR_TEXT, -1);
    textout_ex(page, art_font(), "as setas cima/baixo para rolar a coluna, e espaco para rolar a linha",
               80, 215, COLOR_TEXT, -1);
    return page;
}

// Where the two brackets of a selection can be while they breathe
// (pulse 1 .. 6): "(((" from x 239, ")))" from x 381.
static std::vector<screen_area> bracket_areas(int selection)
{
    int y = 240 + 20 * selection;
    int w = text_length(art_font(), "(((") + 6;
    int h = text_height(art_font());
    // The left bracket comes first; left_bracket_x relies on that order.
    return { { 239, y, w, h }, { 381, y, text_length(art_font(), ")))") + 6, h } };
}

// Counts pixels of the outline colour in an area; -1 when some pixel there
// is neither paper, outline nor what the page has.
static int bracket_pixels(const screenshot &shot, BITMAP *page, const screen_area &r)
{
    int outline = 0;
    for (int y = r.y; y < r.y + r.h; y++)
        for (int x = r.x; x < r.x + r.w; x++) {
            uint32_t p = shot.at(x, y);
            if (p == screen_rgb(COLOR_OUTLINE))
                outline++;
            else if (p != screen_rgb(COLOR_PAPER) && p != screen_rgb(getpixel(page, x, y)))
                return -1;
        }
    return outline;
}

// Compares the shot with the page of each selection, leaving out the moving brackets, and then
// looks for the brackets on their own. Gives the item from 1 to 5, or 0 when no page fits or a
// bracket is not seen.
int menu_selection_shown(const screenshot &shot)
{
    static BITMAP *pages[6] = {};
    if (shot.w != 640 || shot.h != 480)
        return 0;
    for (int s = 1; s <= 5; s++) {
        // Each page is built once and kept, because the waits call this for shot after shot.
        if (!pages[s])
            pages[s] = menu_page(s);
        std::vector<screen_area> brackets = bracket_areas(s);
        if (count_mismatches(shot, pages[s], { 0, 0, 0, 0 }, brackets) != 0)
            continue;
        if (bracket_pixels(shot, pages[s], brackets[0]) > 2 && bracket_pixels(shot, pages[s], brackets[1]) > 2)
            return s;
    }
    return 0;
}

// Keeps Return down until the menu is no longer recognised, so that a slow program still sees the
// key. The key is released after a timeout as well, and the result tells which of the two
// happened.
bool confirm_menu(const x_server &x, double seconds)
{
    key_down(x, "Return");
    bool left = wait_for_screen(x, [](const screenshot &s) { return menu_selection_shown(s) == 0; }, seconds);
    key_up(x, "Return");
    return left;
}

::testing::AssertionResult start_recorded_to_menu(program_run &run, const x_server &x, const std::string &raw,
                                                  const std::string &sound_lines)
{
    // The configuration goes beside the recording, so raw needs a directory in its path:
    // "/a/b/out.raw" gives "/a/b/asound.conf".
    std::string conf = raw.substr(0, raw.rfind('/')) + "/asound.conf";
    // Makes ALSA's default device write the raw samples to the file and pass them on to the null
    // device, so no sound card is needed. The temporary stream closes at the end of the statement,
    // before the program starts.
    std::ofstream(conf) << "pcm.!default { type file; slave.pcm { type null }; file \"" << raw
                        << "\"; format \"raw\" }\n";
    program_config config;
    config.sound_lines = sound_lines;
    // Set only around the start, so that programs started later by this test process do not record
    // to the same file.
    setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    start_program(run, &x, config);
    unsetenv("ALSA_CONFIG_PATH");
    if (!wait_until([&] { return find_game_window(x) != 0; }, 15))
        return ::testing::AssertionFailure() << "no game window; " << program_stderr(run);
    // Puts the pointer in the middle of a 640 x 480 screen, over the window, so that the keys
    // reach it without a window manager.
    xdotool(x, { "mousemove", "320", "240" });
    if (!wait_until([&] { return menu_selection_shown(take_screenshot(x)) == 1; }, 25))
        return ::testing::AssertionFailure() << "no menu";
    return ::testing::AssertionSuccess();
}

// Goes column by column from the left, so the first outline pixel found is the leftmost one; -1
// when there is none. The size is not checked here, so the shot must be 640 x 480.
int left_bracket_x(const screenshot &shot, int selection)
{
    screen_area r = bracket_areas(selection)[0];
    for (int x = r.x; x < r.x + r.w; x++)
        for (int y = r.y; y < r.y + r.h; y++)
            if (shot.at(x, y) == screen_rgb(COLOR_OUTLINE))
                return x;
    return -1;
}

double go_text_match(const screenshot &shot)
{
    static BITMAP *text = nullptr;
    if (!text) {
        // The page behind the text is colour 0, which sprite_match ignores, so only the letters
        // and their outline are compared, whatever the game shows around them.
        text = new_page(0);
        page_centred(text, "** VAI!!! **", 230, 2);
    }
    return sprite_match(shot, text, 0, 0);
}

// Gathers the tempo changes of all tracks and the tick of the last event, then adds up the time of
// each stretch of constant tempo. It expects divisions to be ticks per beat and not zero.
double midi_seconds(int index)
{
    const MIDI *midi = (const MIDI *)art()[index].dat;
    std::vector<std::pair<uint32_t, uint32_t>> tempos;   // tick, microseconds per beat
    uint32_t last_tick = 0;
    for (int t = 0; t < MIDI_TRACKS; t++) {
        midi_track_walk walk = midi_walk(midi->track[t].data, midi->track[t].len);
        // Delta times count from the start of their own track, so each track begins at 0 again.
        uint32_t tick = 0;
        midi_event e;
        while (next_midi_event(walk, e) == MIDI_EVENT) {
            tick += e.delta;
            // A tempo event holds three bytes, highest first: 07 A1 20 in hexadecimal is 500000
            // microseconds per beat.
            if (e.meta_type == 0x51 && e.length == 3)
                tempos.push_back({ tick, (uint32_t)(e.data[0] << 16 | e.data[1] << 8 | e.data[2]) });
            // Leaves before last_tick is raised, so silence ahead of the end-of-track marker is
            // not counted.
            if (e.meta_type == 0x2f)
                break;
            last_tick = std::max(last_tick, tick);
        }
    }
    // The changes were collected track by track, and the sum below needs them in order of time.
    std::sort(tempos.begin(), tempos.end());
    double seconds = 0;
    // 500000 microseconds per beat is the MIDI default until the first tempo change.
    uint32_t tick = 0, tempo = 500000;
    for (const auto &change : tempos) {
        uint32_t until = std::min(change.first, last_tick);
        seconds += (double)(until - std::min(until, tick)) * tempo / 1e6 / midi->divisions;
        tick = std::max(tick, until);
        tempo = change.second;
    }
    return seconds + (double)(last_tick - tick) * tempo / 1e6 / midi->divisions;
}

std::string farewell_bytes()
{
    // The literals are split after each hexadecimal escape, because an escape takes in all hex
    // digits that follow: without the split, \xE4 would swallow the e of "es".
    return std::string("\n\r Sugest\xE4" "es, Cr\xA1" "ticas, D\xA3" "vidas? "
                       "\n\r Mande um e-mail para : "
                       "\n\r Home Page : "
                       "\n\r\n\r by EZT "
                       "\n\r\n\r");
}

// A flash keeps the text hidden or shown for 250 ms at least, so polls less
// than MAX_POLL_GAP apart cannot miss a shown phase between them; a longer
// gap (a busy machine) starts the hidden time again.
::testing::AssertionResult wait_for_frame_loop(const x_server &x, double seconds)
{
    const double MAX_POLL_GAP = 0.2, HIDDEN_FOR = 0.6;
    // The text has to be seen first, since any screen without it would count as hidden below. Both
    // waits get the full time, so the call can last up to twice seconds.
    if (!wait_for_screen(x, [](const screenshot &s) { return go_text_match(s) > 0.95; }, seconds))
        return ::testing::AssertionFailure() << "no start text";
    double hidden_since = -1, last_poll = -1;
    bool loop_running = wait_for_screen(x, [&](const screenshot &s) {
        bool hidden = go_text_match(s) < 0.5;
        double t = now_seconds();
        // After too long a gap the old start is dropped, and if the text is hidden now the next
        // test sets a new start from this same poll.
        if (!hidden || t - last_poll > MAX_POLL_GAP)
            hidden_since = -1;
        if (hidden && hidden_since < 0)
            hidden_since = t;
        last_poll = t;
        return hidden && t - hidden_since > HIDDEN_FOR;
    }, seconds);
    if (!loop_running)
        return ::testing::AssertionFailure() << "the start text kept flashing";
    return ::testing::AssertionSuccess();
}

// right is where the text ends, so one 50 pixels wide with right at 300 starts at x 250; an
// outline reaches one pixel further.
static void page_right(BITMAP *page, const std::string &text, int right, int y, bool outlined)
{
    page_text(page, text.c_str(), right - text_length(art_font(), text.c_str()), y, outlined ? COLOR_OUTLINE : -1);
}

// marked counts rows from 0; a negative value, or one past the last row, marks none. Rows appear
// in the order given, and without rows the column headings are left out as well.
BITMAP *records_page(const std::vector<shown_record> &rows, int marked, bool not_stored)
{
    BITMAP *page = new_page(COLOR_PAPER);
    draw_sprite(page, art_bitmap(DAT_PANEL_PICTURE), 15, RECORDS_PANEL_Y);
    page_centred(page, TITLE_LINE, 10, 1);
    page_centred(page, "RECORDES", RECORDS_HEADING_Y, 1);
    if (rows.empty()) {
        page_centred(page, "Nenhum recorde ainda", RECORDS_EMPTY_Y, 0);
    } else {
        page_text(page, "Nome", RECORDS_NAME_X, RECORDS_HEADER_Y, COLOR_OUTLINE);
        page_right(page, "Pontos", RECORDS_POINTS_RIGHT, RECORDS_HEADER_Y, true);
        page_right(page, "Bolas", RECORDS_BALLS_RIGHT, RECORDS_HEADER_Y, true);
        page_right(page, "Nivel", RECORDS_LEVEL_RIGHT, RECORDS_HEADER_Y, true);
        page_text(page, "Data", RECORDS_DATE_X, RECORDS_HEADER_Y, COLOR_OUTLINE);
    }
    for (size_t i = 0; i < rows.size(); i++) {
        const shown_record &r = rows[i];
        int y = RECORDS_FIRST_ROW_Y + RECORDS_ROW_STEP * (int)i;
        bool m = (int)i == marked;
        if (m)
            textout_ex(page, art_font(), ">>", RECORDS_MARK_X, y, COLOR_OUTLINE, -1);
        page_right(page, std::to_string(i + 1) + ".", RECORDS_RANK_RIGHT, y, m);
        page_text(page, r.name.c_str(), RECORDS_NAME_X, y, m ? COLOR_OUTLINE : -1);
        page_right(page, std::to_string(r.points), RECORDS_POINTS_RIGHT, y, m);
        page_right(page, std::to_string(r.balls), RECORDS_BALLS_RIGHT, y, m);
        page_right(page, std::to_string(r.level), RECORDS_LEVEL_RIGHT, y, m);
        // Turns YYYY-MM-DD into DD/MM/YYYY by position. substr throws when the date is shorter
        // than 8 characters.
        std::string d = r.date.substr(8, 2) + "/" + r.date.substr(5, 2) + "/" + r.date.substr(0, 4);
        page_text(page, d.c_str(), RECORDS_DATE_X, y, m ? COLOR_OUTLINE : -1);
    }
    if (not_stored)
        page_centred(page, "Recorde nao gravado", RECORDS_NOTE_Y, 1);
    return page;
}

BITMAP *name_entry_page(int points, const std::string &name, bool cursor_shown)
{
    BITMAP *page = new_page(COLOR_PAPER);
    draw_sprite(page, art_bitmap(DAT_PANEL_PICTURE), 15, ENTRY_PANEL_Y);
    page_centred(page, TITLE_LINE, 10, 1);
    page_centred(page, "NOVO RECORDE!", ENTRY_HEADING_Y, 1);
    page_centred(page, (std::to_string(points) + " pontos").c_str(), ENTRY_POINTS_Y, 0);
    page_centred(page, "Seu nome:", ENTRY_PROMPT_Y, 1);
    // The name is centred without the cursor, so it stays in place while the cursor comes and
    // goes.
    int x = centred_x(name.c_str());
    textout_ex(page, art_font(), name.c_str(), x, ENTRY_NAME_Y, COLOR_TEXT, -1);
    if (cursor_shown) {
        int left = x + text_length(art_font(), name.c_str()) + ENTRY_CURSOR_GAP;
        int top = ENTRY_NAME_Y + ENTRY_CURSOR_DROP;
        // rectfill includes both corners, hence the - 1 on width and height.
        rectfill(page, left, top, left + ENTRY_CURSOR_W - 1, top + ENTRY_CURSOR_H - 1, COLOR_OUTLINE);
    }
    return page;
}

std::string today_date()
{
    // Uses local time, in the same form that records_page takes apart.
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char date[16];
    strftime(date, sizeof date, "%Y-%m-%d", &local);
    return date;
}

// How much of ball colour c the shot shows on cell (col, row).
static double ball_at(const screenshot &s, int col, int row, int c)
{
    // Cells are 20 pixels apart from (250, 90), so column 3 of row 7 starts at (310, 230). A ball
    // that is sliding matches only in part, and the moves below take 0.9 as the line between
    // resting and moving.
    return sprite_match(s, art_bitmap(DAT_BALL_0 + c), 250 + 20 * col, 90 + 20 * row);
}

// Mean x of the cursor ring's pixels around the middle row (column 3 is
// 319, column 4 is 339); -1 when too few are seen.
static double ring_centre(const screenshot &s)
{
    long sum_x = 0, ring_pixels = 0;
    // The band reaches just past row 7, which starts at y 230, and spans columns 2 to 5, so the
    // ring stays inside it on its way from column 3 to 4.
    for (int y = 228; y <= 252; y++)
        for (int px = 290; px < 370; px++)
            if (s.at(px, y) == screen_rgb(COLOR_OUTLINE)) {
                sum_x += px;
                ring_pixels++;
            }
    // The minimum keeps a few stray outline pixels from giving a position, and -1 fails both of
    // the thresholds used for the cursor's move.
    return ring_pixels > 20 ? (double)sum_x / ring_pixels : -1;
}

// A move's key: pressed for 100 ms (6 frames, less than the 20 of a move,
// so it starts at most one) until the move is seen starting or done; a
// press that a busy game did not see is made again. Then its end.
static ::testing::AssertionResult seen_move(const x_server &x, const std::string &key, double seconds,
                                            const std::function<bool(const screenshot &)> &started,
                                            const std::function<bool(const screenshot &)> &ended)
{
    // The end counts as seen too, because a quick move may be over before the next shot.
    auto seen = [&](const screenshot &s) { return started(s) || ended(s); };
    bool moved = false;
    for (int tries = 0; tries < 5 && !moved; tries++) {
        press_key(x, key);
        // With 60 seconds each try waits 6, and never less than 2. The key is pressed again only
        // when nothing moved, since another press after a start could make a second move.
        moved = wait_for_screen(x, seen, std::max(2.0, seconds / 10));
    }
    if (!moved)
        return ::testing::AssertionFailure() << "no move on " << key;
    if (!wait_for_screen(x, ended, seconds))
        return ::testing::AssertionFailure() << "the move on " << key << " did not end where it should";
    return ::testing::AssertionSuccess();
}

// The first board's rows 6 to 8 are 1 3 6 4 1 4 6 / 6 2 0 1 1 1 3 /
// 1 3 3 6 3 4 7 with the cursor on column 3; the moves leave the middle
// row 3 6 2 1 1 1 1.
::testing::AssertionResult make_first_match(const x_server &x, double seconds)
{
    typedef const screenshot &shot;
    // Column 3 rolls down: its 1 goes to row 8 and the 4 enters the middle row, which becomes 6 2
    // 0 4 1 1 3.
    if (auto r = seen_move(x, "Down", seconds, [](shot s) { return ball_at(s, 3, 6, 4) < 0.9; },
                           [](shot s) { return ball_at(s, 3, 8, 1) > 0.9; }); !r)
        return r;
    // The middle row rolls right and its last ball comes round to the front: 3 6 2 0 4 1 1. Cells
    // 0 and 4 are both checked to know that it is at rest.
    if (auto r = seen_move(x, "space", seconds, [](shot s) { return ball_at(s, 0, 7, 6) < 0.9; },
                           [](shot s) { return ball_at(s, 0, 7, 3) > 0.9 && ball_at(s, 4, 7, 4) > 0.9; }); !r)
        return r;
    // Column 3 rolls back up, so the 1 kept in row 8 returns and the 0 goes to row 6: 3 6 2 1 4 1
    // 1.
    if (auto r = seen_move(x, "Up", seconds, [](shot s) { return ball_at(s, 3, 8, 1) < 0.9; },
                           [](shot s) { return ball_at(s, 3, 6, 0) > 0.9; }); !r)
        return r;
    // Only the cursor moves here. Its mean x goes from 319 to 339, so 320.5 means it has left and
    // 338.5 that it has arrived, within half a pixel.
    if (auto r = seen_move(x, "Right", seconds, [](shot s) { return ring_centre(s) > 320.5; },
                           [](shot s) { return ring_centre(s) > 338.5; }); !r)
        return r;
    // The run goes at once and balls settle into its cells: done when the
    // column is at rest or the 1s right of it have gone.
    return seen_move(x, "Down", seconds, [](shot s) { return ball_at(s, 4, 6, 1) < 0.9; }, [](shot s) {
        // The last roll brings the 1 of row 6 into column 4, which completes the four, and pushes
        // the 4 down to row 8, where it shows the column at rest.
        return ball_at(s, 4, 8, 4) > 0.9 || (ball_at(s, 5, 7, 1) < 0.9 && ball_at(s, 6, 7, 1) < 0.9);
    });
}
