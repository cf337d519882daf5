// q47-map: prints the map that one seed or one list of draws generates, one `gg:oo` line per row, or
// writes it as a Tiled map.
//   q47-map --seed N      draws from std::mt19937 seeded with N
//   q47-map --draws FILE  draws read from FILE ('-' for standard input)
//   q47-map --map FILE    a map in the text form or a Tiled map (.tmx): converts between the two
//   q47-map ... --tmx DIR writes DIR/map.tmx, its tilesets and their pictures instead of the text
//   q47-map --help, q47-map --version
// Any error gives one line on standard error, nothing on standard output and exit status 2.
#include <SDL/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line.h"
#include "ddddd.h"
#include "map_file.h"
#include "map_generator.h"
#include "map_text.h"
#include "map_view.h"
#include "random_source.h"
#include "scripted_source.h"
#include "standard_streams.h"

namespace {

constexpr int EXIT_USAGE_OR_INPUT_ERROR = 2;
constexpr const char* TILESET_IN_DATA = "images/Torvi070930-7.png";
// The installed launcher names the installed data here; without it, data/ in the working directory.
constexpr const char* DATA_DIR_VARIABLE = "Q47_DATA_DIR";
constexpr const char* FALLBACK_DATA_DIR = "data";
constexpr const char* USAGE = "usage: q47-map (--seed N | --draws FILE | --map FILE) [--tmx DIR [--data DIR]]";
constexpr const char* HELP =
    "Prints the map of q47 that one seed or one list of random draws generates: 1024 lines of 16 cells\n"
    "gg:oo in hex (ground code, then object code), and on standard error how many draws it took.\n"
    "\n"
    "  --seed N       draws from std::mt19937 seeded with N (decimal or 0x hex, 32 bits)\n"
    "  --draws FILE   draws read from FILE, unsigned 32-bit values separated by white space\n"
    "                 ('-' reads standard input)\n"
    "  --map FILE     a map in the text form or a Tiled map (.tmx) ('-' reads standard input)\n"
    "  --tmx DIR      writes the map as a Tiled map instead: DIR/map.tmx, its tilesets (.tsx) and\n"
    "                 the pictures of their tiles, all beside each other\n"
    "  --data DIR     the folder that holds images/Torvi070930-7.png, for --tmx (default: the\n"
    "                 installed data, else data in the working directory)\n"
    "  --help         shows this text\n"
    "  --version      shows the version\n"
    "\n"
    "On any error, one line on standard error, nothing on standard output, and exit status 2.\n";

enum class Action { PrintMap, ShowHelp, ShowVersion };

class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Source { Seed, Draws, MapFile };

struct Options {
    Action action = Action::PrintMap;
    Source source = Source::Draws;
    std::uint32_t seed = 0;
    std::string sourcePath;  // of the draws or of the map
    std::string tmxFolder;   // empty: print the text form
    std::string dataDir;     // empty: the default
};

std::uint32_t parseSeed(const std::string& text)
{
    try {
        return q47::parseUnsigned32(text);
    } catch (const q47::TextFormatError& error) {
        throw ToolError(std::string("seed: ") + error.what());
    }
}

// A folder option: at most once, and never empty.
std::string folderOption(const q47::CommandLine& line, const std::string& option)
{
    const std::vector<std::string>& given = line.values.at(option);
    if (given.size() > 1) {
        throw ToolError(option + " given twice; " + USAGE);
    }
    if (!given.empty() && given.front().empty()) {
        throw ToolError(option + " needs a folder; " + USAGE);
    }
    return given.empty() ? std::string() : given.front();
}

// Exactly one of the three sources, given once.
void chooseSource(const q47::CommandLine& line, Options& options)
{
    const std::vector<std::string>& seeds = line.values.at("--seed");
    const std::vector<std::string>& draws = line.values.at("--draws");
    const std::vector<std::string>& maps = line.values.at("--map");
    if (seeds.size() + draws.size() + maps.size() != 1) {
        throw ToolError(std::string("give exactly one of --seed, --draws and --map; ") + USAGE);
    }
    if (!seeds.empty()) {
        options.source = Source::Seed;
        options.seed = parseSeed(seeds.front());
    } else {
        options.source = draws.empty() ? Source::MapFile : Source::Draws;
        options.sourcePath = draws.empty() ? maps.front() : draws.front();
    }
}

Options parseOptions(int argc, char** argv)
{
    const q47::CommandLine line =
        q47::readCommandLine(argc, argv, {"--seed", "--draws", "--map", "--tmx", "--data"}, USAGE);
    Options options;
    if (line.help || line.version) {
        options.action = line.help ? Action::ShowHelp : Action::ShowVersion;
        return options;
    }
    if (!line.unexpected.empty()) {
        throw ToolError("unknown option '" + line.unexpected.front() + "'; " + USAGE);
    }
    if (!line.valueMissing.empty()) {
        throw ToolError(line.valueMissing + " needs a value; " + USAGE);
    }
    options.tmxFolder = folderOption(line, "--tmx");
    options.dataDir = folderOption(line, "--data");
    chooseSource(line, options);
    if (!options.dataDir.empty() && options.tmxFolder.empty()) {
        throw ToolError(std::string("--data is for --tmx; ") + USAGE);
    }
    return options;
}

// stdio reports a read error (a directory, say) where a stream would only stop early.
std::string readAll(std::FILE* file, const std::string& what)
{
    std::string text;
    char buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, count);
    }
    if (std::ferror(file)) {
        throw ToolError("cannot read " + what);
    }
    return text;
}

// `kind` names the file in messages: "draws file" or "map file".
std::string readInput(const std::string& path, const std::string& kind)
{
    if (path == "-") {
        return readAll(stdin, kind + " 'standard input'");
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        throw ToolError("cannot open " + kind + " '" + path + "'");
    }
    return readAll(file.get(), kind + " '" + path + "'");
}

std::vector<std::uint32_t> readDraws(const std::string& path)
{
    const std::string text = readInput(path, "draws file");
    try {
        return q47::parseDraws(text);
    } catch (const q47::TextFormatError& error) {
        throw ToolError((path == "-" ? std::string("standard input") : path) + ": " + error.what());
    }
}

// The map and, when it was generated, how many draws that took.
struct Built {
    q47::Map map;
    std::optional<std::size_t> draws;
};

Built generateWith(q47::RandomSource& source)
{
    q47::CountingSource counting(source);
    q47::Map map = q47::generateMap(q47::MAP_COLS, q47::MAP_ROWS, counting);
    return {std::move(map), counting.drawsTaken()};
}

q47::Map readMap(const std::string& path)
{
    const std::string text = readInput(path, "map file");
    try {
        return q47::readMapFile(path, text);
    } catch (const std::runtime_error& error) {  // the text form's errors and the TMX's
        throw ToolError((path == "-" ? std::string("standard input") : path) + ": " + error.what());
    }
}

Built build(const Options& options)
{
    switch (options.source) {
    case Source::Seed: {
        q47::Mt19937Source source(options.seed);
        return generateWith(source);
    }
    case Source::Draws: {
        q47::ScriptedSource source(readDraws(options.sourcePath));
        return generateWith(source);
    }
    case Source::MapFile:
        break;
    }
    return {readMap(options.sourcePath), std::nullopt};
}

std::string mapText(const q47::Map& map)
{
    std::ostringstream text;
    q47::writeMapText(text, map);
    return text.str();
}

std::string defaultDataDir()
{
    const char* installed = std::getenv(DATA_DIR_VARIABLE);
    return installed != nullptr && *installed != '\0' ? installed : FALLBACK_DATA_DIR;
}

// The sprites of the Tiled map are cut from the program's own tileset, so SDL is started for SDL_image.
void writeTmx(const q47::Map& map, const Options& options)
{
    static char dummyVideo[] = "SDL_VIDEODRIVER=dummy";  // putenv keeps it: Windows has no setenv
    putenv(dummyVideo);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        throw ToolError(std::string("SDL init failed: ") + SDL_GetError());
    }
    const std::string path = (options.dataDir.empty() ? defaultDataDir() : options.dataDir) + "/" + TILESET_IN_DATA;
    SDL_Surface* tileset = nullptr;
    try {
        tileset = q47::loadTileset(path.c_str());
    } catch (const std::exception& failure) {
        throw ToolError("tileset " + path + " does not load (" + failure.what() + ": " + SDL_GetError() + ")");
    }
    const std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> owned(tileset, SDL_FreeSurface);
    q47::writeTmxFolder(map, tileset, options.tmxFolder);
}

void writeOut(const std::string& text, const std::string& what)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        throw ToolError("cannot write " + what + " to standard output");
    }
}

// Messages can quote file names, so keep the report to one line.
int fail(std::string message)
{
    std::replace_if(message.begin(), message.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    std::cerr << "q47-map: " << message << '\n';
    return EXIT_USAGE_OR_INPUT_ERROR;
}

}  // namespace

// On Windows SDL's own entry runs this under the C name that SDL_main.h gives it.
int main(int argc, char** argv)
{
    try {
        const Options options = parseOptions(argc, argv);
        if (options.action == Action::ShowHelp) {
            writeOut(std::string(USAGE) + "\n" + HELP, "the help");
            return 0;
        }
        if (options.action == Action::ShowVersion) {
            writeOut(std::string("q47-map ") + Q47_VERSION + "\n", "the version");
            return 0;
        }
        // The whole map is built before anything is printed, so a failure leaves standard output empty.
        const Built built = build(options);
        if (!options.tmxFolder.empty()) {
            writeTmx(built.map, options);
            SDL_Quit();
        } else {
            // The same bytes on every system, so that the map reads back wherever it was printed.
            q47::useBinaryStandardOutput();
            writeOut(mapText(built.map), "the map");
        }
        if (built.draws) {
            std::cerr << "draws: " << *built.draws << '\n';
        }
        return 0;
    } catch (const std::exception& error) {
        SDL_Quit();  // harmless when SDL never started
        return fail(error.what());
    }
}
