// q47-render: draws frames of the quarter view into PNG or BMP files, without a display.
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "application.h"
#include "command_line.h"
#include "ddddd.h"
#include "map.h"
#include "map_file.h"
#include "map_generator.h"
#include "map_text.h"
#include "map_view.h"
#include "png_file.h"
#include "quarter_view.h"
#include "random_source.h"
#include "scripted_source.h"
#include "surface_scale.h"
#include "teaching_marks.h"
#include "window_picture.h"

namespace {

constexpr const char* USAGE =
    "usage: q47-render (--seed N | --draws FILE | --map FILE) [--frame F] [--size WxH] [--scale N] "
    "[--data DIR] [--count K] [--rows FIRST-LAST] [--blits N] [--mark LIST] [--key on|off] [--panel on|off] "
    "--out FILE.png|FILE.bmp";
constexpr const char* HELP =
    "Draws frames of a q47 map in quarter view into PNG or BMP files, without a display.\n"
    "\n"
    "  --seed N       the map that std::mt19937 seeded with N generates (as q47-map --seed N)\n"
    "  --draws FILE   the map that these random draws generate ('-' reads standard input)\n"
    "  --map FILE     a map in q47-map's text form or a Tiled map (.tmx) ('-' reads standard input)\n"
    "  --frame F      the frame counter, -2147483648 to 2147483647 (default 0)\n"
    "  --size WxH     the frame's size, 1 to 4096 a side (default 320x240)\n"
    "  --scale N      enlarges the frame N times, 1 to 8, by nearest neighbour (default 1);\n"
    "                 the picture written is at most 4096 a side\n"
    "  --data DIR     the folder that holds images/Torvi070930-7.png (default: the installed data,\n"
    "                 else data in the working directory)\n"
    "  --count K      writes K consecutive frames, FILE-0000.png to FILE-NNNN.png (1 to 10000)\n"
    "  --rows FIRST-LAST\n"
    "                 draws map rows FIRST to LAST alone (0 to 1023, FIRST not past LAST), every other\n"
    "                 row left empty (default: every row)\n"
    "  --blits N      each frame as it stands after the renderer's first N blits (0 to 2147483647), for\n"
    "                 pictures of the draw order: the ground row by row, then the objects. 0 is the cleared\n"
    "                 frame; N at or past the frame's number of blits is the whole frame (the default)\n"
    "  --mark LIST    marks drawn over each frame, for pictures that explain it; LIST is one or both of\n"
    "                 points (the cell point of every view cell: view row 0 red, column 0 blue, the rest\n"
    "                 yellow) and sprites (the rectangle of every object blit, standing green, tall cyan,\n"
    "                 large orange, and its cell's cell point in white), joined by a comma (default: none)\n"
    "  --key on|off   off draws the tileset without its colour key, every sprite a whole rectangle\n"
    "                 (default on, as the program draws)\n"
    "  --panel on|off on lays the program's text panel over each frame, as the window shows it, with the\n"
    "                 font under DIR/fonts (default off); on needs --size 33x66 or larger\n"
    "  --out FILE     the picture to write; .png writes PNG, .bmp writes BMP\n"
    "  --help         shows this text\n"
    "  --version      shows the version\n"
    "\n"
    "On any error, one line on standard error, no file written, and exit status 2.\n";
constexpr const char* TILESET_IN_DATA = "images/Torvi070930-7.png";
constexpr const char* FONT_IN_DATA = "fonts/lumo2_8/lumofont.ttf";
// The installed launcher names the installed data here; without it, data/ in the working directory.
constexpr const char* DATA_DIR_VARIABLE = "Q47_DATA_DIR";
constexpr const char* FALLBACK_DATA_DIR = "data";
constexpr int DEFAULT_WIDTH = 320;
constexpr int DEFAULT_HEIGHT = 240;
constexpr long MAX_SIDE = 4096;    // of the picture written, after scaling
constexpr long MAX_COUNT = 10000;  // numbered files keep four digits
// The panel is the screen less PANEL_MARGIN on each side, and its lower half less PANEL_MARGIN above and
// below: the smallest screen that leaves it a pixel each way.
constexpr int MIN_PANEL_SCREEN_W = 2 * q47::PANEL_MARGIN + 1;        // 33
constexpr int MIN_PANEL_SCREEN_H = 2 * (2 * q47::PANEL_MARGIN + 1);  // 66

// Anything that stops the tool; what() is the line that follows "q47-render: ".
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class MapSource { None, Seed, Draws, MapFile };
enum class Action { Render, ShowHelp, ShowVersion };
enum class ImageFormat { Bmp, Png };

// The file name's ending chooses the format; both endings are four characters long.
struct OutputKind {
    const char* extension;
    // cppcheck-suppress unusedStructMember ; read through the pointer that find_if gives in chooseFormat
    ImageFormat format;
};
constexpr OutputKind OUTPUT_KINDS[] = {
    {".png", ImageFormat::Png},
    {".bmp", ImageFormat::Bmp},
};
constexpr std::size_t EXTENSION_LENGTH = 4;

struct Options {
    Action action = Action::Render;
    MapSource source = MapSource::None;
    std::uint32_t seed = 0;
    std::string mapSourcePath;
    std::int32_t frame = 0;
    int width = DEFAULT_WIDTH;
    int height = DEFAULT_HEIGHT;
    int scale = 1;
    std::string dataDir;                // empty: the default
    long count = 0;                     // 0: one file named exactly as --out
    std::optional<q47::RowRange> rows;  // none: every row
    std::optional<std::int32_t> blits;  // none: the whole frame
    q47::Marks marks;
    bool colourKey = true;
    bool panel = false;
    std::string out;
    ImageFormat format = ImageFormat::Png;
};

// Whole-string decimal with an optional leading minus; anything else, or a value out of range, is refused.
long long parseInteger(const std::string& text, long long low, long long high, const std::string& what)
{
    const bool digitsOnly = !text.empty() &&
                            text.find_first_not_of("0123456789", text[0] == '-' ? 1 : 0) == std::string::npos &&
                            text != "-";
    if (!digitsOnly) {
        throw ToolError(what + " is not a decimal number: '" + text + "'");
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || value < low || value > high) {
        throw ToolError(what + " out of range (" + std::to_string(low) + " to " + std::to_string(high) + "): " + text);
    }
    return value;
}

// Seeds are read as q47-map reads them, so one seed names one map in both tools.
std::uint32_t parseSeed(const std::string& text)
{
    try {
        return q47::parseUnsigned32(text);
    } catch (const q47::TextFormatError& error) {
        throw ToolError(std::string("seed: ") + error.what());
    }
}

void parseSize(const std::string& text, Options& options)
{
    const std::size_t cross = text.find('x');
    if (cross == std::string::npos) {
        throw ToolError("--size wants WxH, got '" + text + "'");
    }
    options.width = static_cast<int>(parseInteger(text.substr(0, cross), 1, MAX_SIDE, "width"));
    options.height = static_cast<int>(parseInteger(text.substr(cross + 1), 1, MAX_SIDE, "height"));
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void chooseFormat(Options& options)
{
    const auto named = [&options](const OutputKind& kind) {
        return endsWith(options.out, kind.extension) && options.out.size() > EXTENSION_LENGTH;
    };
    const auto* kind = std::find_if(std::begin(OUTPUT_KINDS), std::end(OUTPUT_KINDS), named);
    if (kind == std::end(OUTPUT_KINDS)) {
        throw ToolError("--out must name a .png or a .bmp file: " + options.out);
    }
    options.format = kind->format;
}

// The scaled picture is what must fit, since that is what is held in memory and written.
void checkScaledSize(const Options& options)
{
    const long width = static_cast<long>(options.width) * options.scale;
    const long height = static_cast<long>(options.height) * options.scale;
    if (width > MAX_SIDE || height > MAX_SIDE) {
        throw ToolError("--size " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                        " at --scale " + std::to_string(options.scale) + " makes " + std::to_string(width) + "x" +
                        std::to_string(height) + ", more than " + std::to_string(MAX_SIDE) + " a side");
    }
}

// A panel of no pixels, or fewer, cannot be made; such a size is refused before anything is drawn.
void checkPanelSize(const Options& options)
{
    if (options.panel && (options.width < MIN_PANEL_SCREEN_W || options.height < MIN_PANEL_SCREEN_H)) {
        throw ToolError("--panel on needs --size " + std::to_string(MIN_PANEL_SCREEN_W) + "x" +
                        std::to_string(MIN_PANEL_SCREEN_H) + " or larger, for a panel of a pixel at least; got " +
                        std::to_string(options.width) + "x" + std::to_string(options.height));
    }
}

// The value of an option given at most once, or null when it was not given.
const std::string* onceAtMost(const q47::CommandLine& line, const std::string& option)
{
    const std::vector<std::string>& given = line.values.at(option);
    if (given.size() > 1) {
        throw ToolError(option + " given twice");
    }
    return given.empty() ? nullptr : &given.front();
}

// At most one of the three sources, given once; none is refused after the other checks.
void chooseSource(const q47::CommandLine& line, Options& options)
{
    const std::vector<std::string>& seeds = line.values.at("--seed");
    const std::vector<std::string>& draws = line.values.at("--draws");
    const std::vector<std::string>& maps = line.values.at("--map");
    if (seeds.size() + draws.size() + maps.size() > 1) {
        throw ToolError("give only one of --seed, --draws and --map");
    }
    if (!seeds.empty()) {
        options.source = MapSource::Seed;
        options.seed = parseSeed(seeds.front());
    } else if (!draws.empty()) {
        options.source = MapSource::Draws;
        options.mapSourcePath = draws.front();
    } else if (!maps.empty()) {
        options.source = MapSource::MapFile;
        options.mapSourcePath = maps.front();
    }
}

// "on" or "off", nothing else.
bool parseSwitch(const std::string& text, const std::string& option)
{
    if (text == "on" || text == "off") {
        return text == "on";
    }
    throw ToolError(option + " wants on or off, got '" + text + "'");
}

ToolError badMarks(const std::string& text)
{
    return ToolError{"--mark wants points, sprites or points,sprites, got '" + text + "'"};
}

ToolError repeatedMark(const std::string& name, const std::string& text)
{
    return ToolError{"--mark names " + name + " twice: '" + text + "'"};
}

// points, sprites or both, joined by a comma, each once.
q47::Marks parseMarks(const std::string& text)
{
    q47::Marks marks;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        bool* chosen = name == "points" ? &marks.points : name == "sprites" ? &marks.sprites : nullptr;
        if (chosen == nullptr) {
            throw badMarks(text);
        }
        if (*chosen) {
            throw repeatedMark(name, text);
        }
        *chosen = true;
        if (comma == std::string::npos) {
            return marks;
        }
        start = comma + 1;
    }
}

void readTeachingOptions(const q47::CommandLine& line, Options& options)
{
    if (const std::string* marks = onceAtMost(line, "--mark")) {
        options.marks = parseMarks(*marks);
    }
    if (const std::string* key = onceAtMost(line, "--key")) {
        options.colourKey = parseSwitch(*key, "--key");
    }
    if (const std::string* panel = onceAtMost(line, "--panel")) {
        options.panel = parseSwitch(*panel, "--panel");
    }
}

// FIRST-LAST, two map rows in order, as decimal numbers.
q47::RowRange parseRows(const std::string& text)
{
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
        throw ToolError("--rows wants FIRST-LAST, got '" + text + "'");
    }
    const q47::RowRange rows{static_cast<int>(parseInteger(text.substr(0, dash), 0, q47::MAP_ROWS - 1, "first row")),
                             static_cast<int>(parseInteger(text.substr(dash + 1), 0, q47::MAP_ROWS - 1, "last row"))};
    if (rows.first > rows.last) {
        throw ToolError("--rows " + text + " runs backwards: FIRST must not be past LAST");
    }
    return rows;
}

void readFrameOptions(const q47::CommandLine& line, Options& options)
{
    if (const std::string* frame = onceAtMost(line, "--frame")) {
        options.frame = static_cast<std::int32_t>(parseInteger(*frame, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max(), "frame"));
    }
    if (const std::string* size = onceAtMost(line, "--size")) {
        parseSize(*size, options);
    }
    if (const std::string* scale = onceAtMost(line, "--scale")) {
        options.scale = static_cast<int>(parseInteger(*scale, q47::MIN_SCALE, q47::MAX_SCALE, "scale"));
    }
    if (const std::string* data = onceAtMost(line, "--data")) {
        options.dataDir = *data;
    }
    if (const std::string* count = onceAtMost(line, "--count")) {
        options.count = static_cast<long>(parseInteger(*count, 1, MAX_COUNT, "count"));
    }
    if (const std::string* rows = onceAtMost(line, "--rows")) {
        options.rows = parseRows(*rows);
    }
    if (const std::string* blits = onceAtMost(line, "--blits")) {
        options.blits =
            static_cast<std::int32_t>(parseInteger(*blits, 0, std::numeric_limits<std::int32_t>::max(), "blits"));
    }
    if (const std::string* out = onceAtMost(line, "--out")) {
        options.out = *out;
    }
}

Options parseOptions(int argc, char** argv)
{
    const q47::CommandLine line =
        q47::readCommandLine(argc, argv,
                             {"--seed", "--draws", "--map", "--frame", "--size", "--scale", "--data", "--count",
                              "--rows", "--blits", "--mark", "--key", "--panel", "--out"},
                             USAGE);
    Options options;
    if (line.help || line.version) {
        options.action = line.help ? Action::ShowHelp : Action::ShowVersion;
        return options;
    }
    if (!line.unexpected.empty()) {
        throw ToolError("unknown option: " + line.unexpected.front() + "; " + USAGE);
    }
    if (!line.valueMissing.empty()) {
        throw ToolError("unknown option or missing value: " + line.valueMissing + "; " + USAGE);
    }
    chooseSource(line, options);
    readFrameOptions(line, options);
    readTeachingOptions(line, options);
    if (options.source == MapSource::None) {
        throw ToolError("one of --seed, --draws and --map is needed");
    }
    if (options.out.empty()) {
        throw ToolError("--out FILE.png or --out FILE.bmp is needed");
    }
    chooseFormat(options);
    checkScaledSize(options);
    checkPanelSize(options);
    return options;
}

// stdio reports a read error (a directory, say) where a stream would only stop early.
std::string readWholeFile(const std::string& path)
{
    const bool standardInput = path == "-";
    std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw ToolError("cannot open " + path);
    }
    std::string text;
    char buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, count);
    }
    const bool failed = std::ferror(file) != 0;
    if (!standardInput) {
        std::fclose(file);
    }
    if (failed) {
        throw ToolError("cannot read " + path);
    }
    return text;
}

std::vector<std::uint32_t> readDraws(const std::string& path)
{
    const std::string text = readWholeFile(path);
    try {
        return q47::parseDraws(text);
    } catch (const q47::TextFormatError& error) {
        throw ToolError(path + ": " + error.what());
    }
}

q47::Map buildMap(const Options& options)
{
    switch (options.source) {
    case MapSource::Seed: {
        q47::Mt19937Source random(options.seed);
        return q47::generateMap(q47::MAP_COLS, q47::MAP_ROWS, random);
    }
    case MapSource::Draws: {
        q47::ScriptedSource random(readDraws(options.mapSourcePath));
        return q47::generateMap(q47::MAP_COLS, q47::MAP_ROWS, random);
    }
    case MapSource::MapFile: {
        try {
            return q47::readMapFile(options.mapSourcePath, readWholeFile(options.mapSourcePath));
        } catch (const std::runtime_error& error) {  // the text form's errors and the TMX's
            throw ToolError(options.mapSourcePath + ": " + error.what());
        }
    }
    case MapSource::None:
        break;
    }
    throw ToolError("no map source");
}

// The map as the frames show it: the source's, cut down to --rows.
q47::Map mapToDraw(const Options& options)
{
    q47::Map map = buildMap(options);
    if (options.rows) {
        q47::keepOnlyRows(map, *options.rows);
    }
    return map;
}

using SurfaceHandle = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;

SurfaceHandle owned(SDL_Surface* surface) { return {surface, SDL_FreeSurface}; }

std::string defaultDataDir()
{
    const char* installed = std::getenv(DATA_DIR_VARIABLE);
    return installed != nullptr && *installed != '\0' ? installed : FALLBACK_DATA_DIR;
}

SDL_Surface* loadTilesetFrom(std::string dataDir)
{
    if (dataDir.empty()) {
        dataDir = defaultDataDir();
    }
    const std::string path = dataDir + "/" + TILESET_IN_DATA;
    try {
        return q47::loadTileset(path.c_str());
    } catch (const std::exception& failure) {
        throw ToolError("tileset " + path + " does not load (" + failure.what() + ": " + SDL_GetError() + ")");
    }
}

// File k of a run: "shot.png" becomes "shot-0000.png", "shot-0001.png", ...
std::string numberedName(const std::string& out, long k)
{
    char number[32];
    std::snprintf(number, sizeof number, "-%04ld", k);
    const std::size_t stem = out.size() - EXTENSION_LENGTH;
    return out.substr(0, stem) + number + out.substr(stem);
}

void saveFrame(SDL_Surface* frame, const std::string& path, ImageFormat format)
{
    if (format == ImageFormat::Bmp) {
        if (SDL_SaveBMP(frame, path.c_str()) != 0) {
            throw ToolError("cannot write " + path + ": " + SDL_GetError());
        }
        return;
    }
    try {
        q47::savePng(frame, path);
    } catch (const std::runtime_error& failure) {
        throw ToolError("cannot write " + path + ": " + failure.what());
    }
}

// The surface that a scale above 1 enlarges each frame into; null at scale 1.
SurfaceHandle createScaledTarget(const SDL_Surface* target, int scale)
{
    if (scale == 1) {
        return owned(nullptr);
    }
    SDL_Surface* scaled = q47::createScaledSurface(target, scale);
    if (scaled == nullptr) {
        throw ToolError(std::string("cannot create the scaled surface: ") + SDL_GetError());
    }
    return owned(scaled);
}

// The frame counter k frames on, wrapping in two's complement as the program's counter does.
std::int32_t frameAfter(std::int32_t frame, long k)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(frame) + static_cast<std::uint32_t>(k);
    if (bits <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        return static_cast<std::int32_t>(bits);
    }
    return -static_cast<std::int32_t>(~bits) - 1;
}

// Removes what this run wrote if the run does not finish, so that a failure leaves no output behind.
class WrittenFiles {
public:
    ~WrittenFiles()
    {
        if (!kept_) {
            for (const std::string& path : paths_) std::remove(path.c_str());
        }
    }
    void add(const std::string& path) { paths_.push_back(path); }
    void keep() { kept_ = true; }

private:
    std::vector<std::string> paths_;
    bool kept_ = false;
};

std::string fontPathIn(std::string dataDir)
{
    if (dataDir.empty()) {
        dataDir = defaultDataDir();
    }
    return dataDir + "/" + FONT_IN_DATA;
}

// Where each frame is drawn and what is written: the view alone, or, with the panel, the frame as the
// window shows it.
q47::WindowPicture createLayers(const Options& options)
{
    if (options.panel) {
        return {options.width, options.height, fontPathIn(options.dataDir)};
    }
    return {options.width, options.height};
}

void drawFrame(const Options& options, const q47::Map& map, SDL_Surface* tileset, q47::WindowPicture& layers,
               std::int32_t frame)
{
    q47::drawTeachingFrame(map, tileset, layers.view(), q47::TeachingFrame{frame, options.blits, options.marks});
    layers.compose();
}

void renderFrames(const Options& options)
{
    const q47::Map map = mapToDraw(options);
    const SurfaceHandle tileset = owned(loadTilesetFrom(options.dataDir));
    if (!options.colourKey) {
        SDL_SetColorKey(tileset.get(), 0, 0);
    }
    q47::WindowPicture layers = createLayers(options);
    const SurfaceHandle scaled = createScaledTarget(layers.shown(), options.scale);
    SDL_Surface* const picture = scaled ? scaled.get() : layers.shown();
    WrittenFiles written;
    const long files = options.count == 0 ? 1 : options.count;
    for (long k = 0; k < files; ++k) {
        const std::string path = options.count == 0 ? options.out : numberedName(options.out, k);
        drawFrame(options, map, tileset.get(), layers, frameAfter(options.frame, k));
        if (scaled) {
            q47::scaleNearest(layers.shown(), scaled.get(), options.scale);
        }
        written.add(path);  // a failed save may leave a partial file behind
        saveFrame(picture, path, options.format);
    }
    written.keep();
}

// A full disk or a closed pipe is an error, not a silent success.
void writeOut(const std::string& text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        throw ToolError("cannot write to standard output");
    }
}

// Messages quote file names, which may hold line breaks; the report stays one line.
std::string oneLine(std::string message)
{
    std::replace_if(message.begin(), message.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return message;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const Options options = parseOptions(argc, argv);
        if (options.action == Action::ShowHelp) {
            writeOut(std::string(USAGE) + "\n" + HELP);
            return 0;
        }
        if (options.action == Action::ShowVersion) {
            writeOut(std::string("q47-render ") + Q47_VERSION + "\n");
            return 0;
        }
        // Loading, drawing and saving work on plain surfaces, but SDL is started as the program starts it;
        // the dummy driver, whatever the environment names, keeps it away from any display.
        static char dummyVideo[] = "SDL_VIDEODRIVER=dummy";  // putenv keeps it: Windows has no setenv
        putenv(dummyVideo);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            throw ToolError(std::string("SDL init failed: ") + SDL_GetError());
        }
        renderFrames(options);
        TTF_Quit();  // harmless when TTF never started
        SDL_Quit();
        return 0;
    } catch (const std::exception& error) {
        TTF_Quit();
        SDL_Quit();  // harmless when SDL never started
        std::fprintf(stderr, "q47-render: %s\n", oneLine(error.what()).c_str());
        return 2;
    }
}
