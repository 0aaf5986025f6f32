// The interactive program on the headless screen: the configuration screen with its form and
// Save prompt, the main menu with the banner, and "Sort TICs" with its progress screen and
// its error box. Libraries are built with python3-dbf; stored records are read back with
// python3-dbfread.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/mainapp.h"
#include "app/menuitems.h"
#include "host/paths/dospath.h"
#include "host/runtime/faultinjection.h"
#include "textui/inputfield.h"
#include "tests/textui/uitest.h"

namespace fs = std::filesystem;
using namespace uitest;

namespace {

#if VARREL_DOS
const char* const program = "dos";
#else
const char* const program = "os2";
#endif

// std::cout through the screen's teletype, as the real terminal shows it while the full
// screen is up.
class TeletypeOut : public std::streambuf {
public:
    TeletypeOut() : saved(std::cout.rdbuf(this)) {}
    ~TeletypeOut() override { std::cout.rdbuf(saved); }

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char text[3] = {static_cast<char>(c), '\0', '\0'};
        console->writeTTY(c == '\n' ? "\r\n" : text);
        return c;
    }

private:
    std::streambuf* saved;
};

const char* sampleLibrary = R"({
  "setup": "\\BBS\\", "arealist": "MAIN", "highdir": 10,
  "disks": [{"name": "C-DRIVE", "drive": "C"}],
  "areas": [
    {"tag": "DEFAULT", "disk": "C-DRIVE", "dir": "\\FILES\\DEFAULT\\", "table": 1,
     "listing": [[1, "NEW.ZIP", 10, "2026-01-05",
                  "New file                                     Undefined Tick Area: TOOLS", 0]],
     "files": [["NEW.ZIP", 10, "2026-01-05"]]},
    {"tag": "TOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\TOOLS\\", "table": 2, "listing": []}
  ]
})";

const char* noDefaultLibrary = R"({
  "setup": "\\BBS\\", "arealist": "MAIN", "highdir": 10,
  "disks": [{"name": "C-DRIVE", "drive": "C"}],
  "areas": [{"tag": "TOOLS", "disk": "C-DRIVE", "dir": "\\FILES\\TOOLS\\", "table": 2, "listing": []}]
})";

constexpr const char* pathPrompt = "       Path to VENSETUP.EXE: ";
constexpr const char* areaPrompt = " File Area for new TIC dirs: ";

class InteractiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = std::string(VARREL_BINARY_DIR) + "/tests/app/work/ui-" + program + "-" + info->name();
        fs::remove_all(root);
        fs::create_directories(root + "/VARREL/CTL");
        ::setenv("VARREL_DRIVE_C", root.c_str(), 1);
        fs::current_path(root + "/VARREL");
        hostpaths::reset();
        error4keyHook = [] { return -1; };
        error4writeHook = [](const char*, size_t) {};   // the engine's own reports
        patternedScreen();
    }
    void TearDown() override {
        error4keyHook = nullptr;
        error4writeHook = nullptr;
        fs::current_path(VARREL_BINARY_DIR);
        fs::remove_all(root);
        ::unsetenv("VARREL_DRIVE_C");
        hostpaths::reset();
    }

    void python(const std::string& code) {
        const std::string file = root + "/fixture.py";
        std::ofstream(file) << "import sys\nsys.path.insert(0, '" << VARREL_SOURCE_DIR << "/tests/fixtures')\n"
                            << "import bbslib\n" << code << "\n";
        ASSERT_EQ(std::system((std::string(VARREL_PYTHON) + " " + file).c_str()), 0);
    }
    void build(const char* json) {
        std::ofstream(root + "/library.json") << json;
        python("import json\nbbslib.build('" + root + "', json.load(open('" + root + "/library.json')))");
    }
    // The program's configuration, written by python3-dbf, then loaded.
    void configure(const std::string& setup, const std::string& area) {
        std::string quoted;
        for (char c : setup) quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
        python("bbslib.write_rows('" + configPath() + "', 'REVISION N(6,3); VENSETPATH C(45); TICAREA C(8)', "
               "[{'REVISION': 1.0, 'VENSETPATH': '" + quoted + "', 'TICAREA': '" + area + "'}])");
        application.loadConfiguration();
    }
    std::string configPath() const { return root + "/VARREL/CTL/_GSET.DBF"; }
    std::string configBytes() const {
        std::ifstream in(configPath(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The configuration record as python3-dbfread reads it: "VENSETPATH|TICAREA|REVISION"
    // (dbfread drops the trailing blanks of the texts).
    std::string storedConfig() const {
        const std::string command = std::string(VARREL_PYTHON) +
                                    " -c \"import dbfread,sys; r=next(iter(dbfread.DBF(sys.argv[1]))); "
                                    "print(r['VENSETPATH']+'|'+r['TICAREA']+'|'+repr(r['REVISION']))\" " +
                                    configPath();
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
            pclose(pipe);
        }
        return out;
    }

    // Runs the configuration screen on the script as it is opened from the main menu (its
    // colours 14 on 1 in force); the screen before each key.
    std::vector<Screen> editConfiguration(const std::vector<int>& keys, size_t* used = nullptr) {
        std::vector<Screen> seen;
        ScriptKeyboard keyboard(keys, [&seen] { seen.push_back(Screen::now()); });
        ActiveKeyboard active(keyboard);
        console->setForeground(14);
        console->setBackground(1);
        application.editConfiguration();
        if (used) *used = keyboard.used();
        return seen;
    }

    static std::vector<int> typed(const std::string& text) { return std::vector<int>(text.begin(), text.end()); }
    static std::vector<int> joined(std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    std::string root;
};

std::string text(const Screen& s, int column, int row, int length) {
    return std::string(reinterpret_cast<const char*>(&s.ch[row][column]), static_cast<size_t>(length));
}

TEST_F(InteractiveTest, ConfigurationScreenWindowsPromptsColoursAndFields) {
    configure("\\BBS\\", "MAIN");
    console->drawDesktop("Varrel v1.000");
    const Screen before = Screen::now();
    const std::vector<Screen> seen = editConfiguration({27, 'N'});
    ASSERT_EQ(seen.size(), 2u);
    const Screen& form = seen[0];
    // The window: frame (1,2)-(78,10) white on cyan with its title, the first text row.
    EXPECT_EQ(form.ch[2][1], 201);
    EXPECT_EQ(form.ch[2][78], 187);
    EXPECT_EQ(form.ch[10][1], 200);
    EXPECT_EQ(form.ch[10][78], 188);
    EXPECT_EQ(text(form, 3, 2, 24), cp({181}) + " Varrel Configuration " + cp({198}));
    EXPECT_EQ(text(form, 2, 3, 17), " <ESC> to return ");
    for (int c = 1; c <= 78; ++c) EXPECT_EQ(form.at[3][c], 0x3F) << c;
    // Its shadow: column 79 of rows 3-10, row 11 from column 2 to 79.
    for (int r = 3; r <= 10; ++r) EXPECT_EQ(form.at[r][79], 0x08) << r;
    for (int c = 2; c <= 79; ++c) EXPECT_EQ(form.at[11][c], 0x08) << c;
    EXPECT_EQ(form.at[2][79], before.at[2][79]);
    // The prompts from column 3 in the menu's yellow on cyan, the fields from column 33 in
    // red on grey: 45 cells to column 77, and 8.
    EXPECT_EQ(text(form, 3, 5, 30), std::string(pathPrompt) + " ");
    EXPECT_EQ(text(form, 3, 6, 30), std::string(areaPrompt) + " ");
    for (int c = 3; c < 33; ++c) {
        EXPECT_EQ(form.at[5][c], 0x3E) << c;
        EXPECT_EQ(form.at[6][c], 0x3E) << c;
    }
    EXPECT_EQ(text(form, 33, 5, 45), "\\BBS\\" + std::string(40, ' '));
    for (int c = 33; c <= 77; ++c) EXPECT_EQ(form.at[5][c], 0x74) << c;
    EXPECT_EQ(form.at[5][78], 0x3F);
    EXPECT_EQ(text(form, 33, 6, 9), "MAIN     ");
    for (int c = 33; c <= 40; ++c) EXPECT_EQ(form.at[6][c], 0x74) << c;
    EXPECT_EQ(form.at[6][41], 0x3F);

    // The Save prompt: frame (27,3)-(51,7) white on green, its question on its second row,
    // shadow in columns 52-53 of rows 4-7 and on row 8 from column 28 to 53.
    const Screen& save = seen[1];
    EXPECT_EQ(save.ch[3][27], 201);
    EXPECT_EQ(save.ch[7][51], 188);
    EXPECT_EQ(text(save, 28, 5, 21), " Save changes (Y/N)? ");
    for (int c = 27; c <= 51; ++c) EXPECT_EQ(save.at[5][c], 0x2F) << c;
    for (int r = 4; r <= 7; ++r) EXPECT_EQ(save.at[r][53], 0x08) << r;
    for (int c = 28; c <= 53; ++c) EXPECT_EQ(save.at[8][c], 0x08) << c;
    EXPECT_EQ(hl::cursorHidden(), false);

    // Both windows gone: the screen is the one before.
    EXPECT_TRUE(Screen::now() == before);
}

TEST(NormalizePath, Cases) {
    const std::string full45(45, 'P');
    struct Case {
        std::string in, out;
    } cases[] = {
        {"C:\\BBS", "C:\\BBS\\"}, {"C:\\BBS\\", "C:\\BBS\\"}, {"", ""},     {"   ", ""},
        {"C:\\BBS   ", "C:\\BBS\\"}, {"  \\BBS", "  \\BBS\\"}, {full45, full45 + "\\"},
    };
    for (const Case& c : cases) {
        RWCString path(c.in.c_str());
        EXPECT_FALSE(normalizePath(path)) << c.in;
        EXPECT_EQ(std::string(path.data()), c.out) << c.in;
    }
}

TEST_F(InteractiveTest, EnterNormalisesThePathWhichYStores) {
    configure("\\BBS\\", "MAIN");
    // C:\BBS and Enter: on to the area field; Enter ends the run, the next run shows the path
    // with its "\"; then Esc and Y.
    const std::vector<int> keys = joined(typed("C:\\BBS"), {13, 13, 27, 'y'});
    const std::vector<Screen> seen = editConfiguration(keys);
    ASSERT_EQ(seen.size(), keys.size());
    EXPECT_EQ(text(seen[7], 33, 5, 8), "C:\\BBS  ");   // in the area field, not drawn again yet
    EXPECT_EQ(text(seen[8], 33, 5, 8), "C:\\BBS\\ ");  // the next run draws it again
    EXPECT_EQ(storedConfig(), "C:\\BBS\\|MAIN|1.0\n");
    EXPECT_EQ(std::string(application.setupPath.data()), "C:\\BBS\\");
    EXPECT_EQ(std::string(application.ticArea.data()), "MAIN");
}

TEST_F(InteractiveTest, WhatYStoresAndWhatTheApplicationUses) {
    const std::string full45(45, 'Q');
    struct Case {
        const char* name;
        std::vector<int> keys;      // from the path field on, up to Esc
        std::string stored;         // VENSETPATH as dbfread gives it (trailing blanks dropped)
        std::string setupPath;
    } cases[] = {
        // Esc straight from the path field: normalised all the same.
        {"esc", joined(typed("C:\\NEW"), {27}), "C:\\NEW\\", "C:\\NEW\\"},
        // Empty stays empty (Ctrl-Y clears the field).
        {"empty", {25, 13, 27}, "", ""},
        // Leading blanks are stored; the setup path read back has none.
        {"leading", joined(typed("  C:\\X"), {13, 27}), "  C:\\X\\", "C:\\X\\"},
        // 45 characters: the appended "\" is cut off when stored.
        {"full", joined(typed(full45), {13, 27}), full45, full45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure("\\BBS\\", "MAIN");
        editConfiguration(joined(c.keys, {'Y'}));
        EXPECT_EQ(storedConfig(), c.stored + "|MAIN|1.0\n");
        EXPECT_EQ(std::string(application.setupPath.data()), c.setupPath);
    }
}

TEST_F(InteractiveTest, NoAndAnEndedInputChangeNothing) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        size_t used;   // keys taken
    } cases[] = {
        // Other keys at the Save prompt are ignored until N.
        {"N", joined(typed("C:\\OTHER"), {0x4800, 27, 'x', 13, 0x3B00, 27, 'n', 'y'}), 15},
        // The input ends in the form, or at the Save prompt: no.
        {"end in form", typed("C:\\OTHER"), 8},
        {"end at prompt", joined(typed("C:\\OTHER"), {27}), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configure("\\BBS\\", "MAIN");
        const std::string before = configBytes();
        size_t used = 0;
        editConfiguration(c.keys, &used);
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(configBytes(), before);
        EXPECT_EQ(std::string(application.setupPath.data()), "\\BBS\\");
        EXPECT_EQ(std::string(application.ticArea.data()), "MAIN");
    }
}

TEST_F(InteractiveTest, FailedFileOperationLeavesTheOldOrTheCompleteNewRecord) {
    const std::vector<int> keys = joined(typed("C:\\NEW"), {13, 'O', 'T', 'H', 'E', 'R', 27, 'Y'});
    configure("\\BBS\\", "MAIN");
    const long start = sysio::operationCount();
    editConfiguration(keys);
    const long operations = sysio::operationCount() - start;
    ASSERT_GT(operations, 0);
    EXPECT_EQ(storedConfig(), "C:\\NEW\\|OTHER|1.0\n");

    int failures = 0;
    for (long n = 1; n <= operations; ++n) {
        SCOPED_TRACE(n);
        configure("\\BBS\\", "MAIN");
        std::string failure;
        sysio::armFault(n);
        try {
            editConfiguration(keys);
        } catch (const BaseError& error) {
            failure = error.message;
        }
        sysio::disarmFault();
        // The engine keeps the error of a failed write; the next run starts afresh.
        getDatabaseEnvironment()->errorCode = 0;
        if (application.settings.handle) {
            // What the environment would do at exit; after a failed write the close may fail too.
            (void)d4close(application.settings.handle);
            application.settings.handle = nullptr;
        }
        const std::string stored = storedConfig();
        if (failure.empty()) {
            EXPECT_EQ(stored, "C:\\NEW\\|OTHER|1.0\n");
        } else {
            ++failures;
            EXPECT_NE(failure.find("CTL\\_GSET.DBF cannot be"), std::string::npos) << failure;
            EXPECT_TRUE(stored == "\\BBS\\|MAIN|1.0\n" || stored == "C:\\NEW\\|OTHER|1.0\n") << stored;
        }
    }
    EXPECT_GT(failures, 0);
}

TEST_F(InteractiveTest, FirstRunTableLeftOpenIsEditedAndClosed) {
    // No configuration yet: it is created and left open, the screen uses and closes it.
    application.setupPath = "";
    application.ticArea = "";
    application.loadConfiguration();
    ASSERT_NE(application.settings.handle, nullptr);
    editConfiguration(joined(typed("\\BBS"), {13, 'M', 'A', 'I', 'N', 27, 'Y'}));
    EXPECT_EQ(application.settings.handle, nullptr);
    EXPECT_EQ(storedConfig(), "\\BBS\\|MAIN|1.0\n");
}

TEST_F(InteractiveTest, BannerAndMainMenu) {
    configure("\\BBS\\", "MAIN");
    application.showBanner();
    std::vector<Screen> seen;
    ScriptKeyboard keyboard({keycode::down, '3', '9', '0', 27}, [&seen] { seen.push_back(Screen::now()); });
    ActiveKeyboard active(keyboard);
    runMainMenu();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(hl::rowText(24).substr(0, 15), " Varrel v1.000 ");
    EXPECT_EQ(text(seen[0], 20, 8, 1), cp({201}));
    EXPECT_EQ(text(seen[0], 59, 13, 1), cp({188}));
    EXPECT_EQ(text(seen[0], 22, 8, 20), cp({181}) + " Varrel Main Menu " + cp({198}));
    EXPECT_EQ(text(seen[0], 22, 10, 21), "1. Edit Configuration");
    EXPECT_EQ(text(seen[0], 22, 11, 12), "2. Sort TICs");
    EXPECT_EQ(seen[0].at[10][22], 0x7F);
    EXPECT_EQ(seen[0].at[11][22], 0x1E);
    EXPECT_EQ(seen[1].at[10][22], 0x1E);
    EXPECT_EQ(seen[1].at[11][22], 0x7F);
    for (size_t i = 2; i < seen.size(); ++i) EXPECT_TRUE(seen[i] == seen[1]) << i;
}

TEST_F(InteractiveTest, SortTicsShowsThePassAndRestoresTheScreen) {
    build(sampleLibrary);
    configure("\\BBS\\", "MAIN");
    console->attribute = 0x2A;
    console->gotoXY(7, 3);
    console->setCursorShape(Console::hiddenCursor);
    const Screen before = Screen::now();
    std::vector<Screen> seen;
    {
        TeletypeOut teletype;
        ScriptKeyboard keyboard({'x'}, [&seen] { seen.push_back(Screen::now()); });
        ActiveKeyboard active(keyboard);
        SortTicsItem item;
        item.run();
        EXPECT_EQ(keyboard.used(), 1u);
    }
    ASSERT_EQ(seen.size(), 1u);
    // The pass on the cleared white-on-black screen, then "Press any key...".
    const Screen& pass = seen[0];
    std::vector<std::string> lines;
    for (int r = 0; r < 25; ++r) {
        std::string line = text(pass, 0, r, 80);
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
        for (int c = 0; c < 80; ++c) EXPECT_EQ(pass.at[r][c], 0x0F) << c << "," << r;
    }
    const std::string all = [&lines] {
        std::string s;
        for (const std::string& l : lines) s += l + "\n";
        return s;
    }();
    EXPECT_NE(all.find("\nAUTO-CLEANING: "), std::string::npos) << all;
    EXPECT_NE(all.find("  Moving: NEW.ZIP to C:\\FILES\\TOOLS\\\n"), std::string::npos) << all;
    EXPECT_NE(all.find("\nPress any key...\n"), std::string::npos) << all;
    EXPECT_TRUE(fs::exists(root + "/FILES/TOOLS/NEW.ZIP"));
    // Afterwards exactly the screen and the console state from before.
    EXPECT_TRUE(Screen::now() == before);
    EXPECT_EQ(console->attribute, 0x2A);
    EXPECT_EQ(console->whereX(), 7);
    EXPECT_EQ(console->whereY(), 3);
    EXPECT_EQ(console->getCursorShape(), Console::hiddenCursor);
}

TEST_F(InteractiveTest, SortTicsShowsTheErrorBoxAndRunsAgainFromTheMenu) {
    build(noDefaultLibrary);
    configure("\\BBS\\", "MAIN");
    application.showBanner();
    std::vector<Screen> seen;
    TeletypeOut teletype;
    // Sort TICs, a key for the error box, Sort TICs again, a key, Esc.
    ScriptKeyboard keyboard({'2', 'x', '2', 'x', 27}, [&seen] { seen.push_back(Screen::now()); });
    ActiveKeyboard active(keyboard);
    runMainMenu();
    ASSERT_EQ(seen.size(), 5u);
    for (size_t i : {1u, 3u}) {
        SCOPED_TRACE(i);
        const Screen& box = seen[i];
        EXPECT_EQ(box.ch[6][19], 201);
        EXPECT_EQ(box.ch[12][60], 188);
        EXPECT_EQ(text(box, 21, 6, 9), cp({181}) + " ERROR " + cp({198}));
        // The message wraps at the window's right edge.
        EXPECT_EQ(text(box, 20, 8, 40), " Cannot sort TICs, no \"DEFAULT\" TIC area");
        EXPECT_EQ(text(box, 20, 9, 2), ". ");
        EXPECT_EQ(text(box, 20, 10, 17), " Press any key...");
        for (int c = 19; c <= 60; ++c) EXPECT_EQ(box.at[8][c], 0x4F) << c;
        // Over the cleared white-on-black screen of the pass.
        EXPECT_EQ(box.at[0][0], 0x0F);
        EXPECT_EQ(box.ch[0][0], ' ');
    }
    // The menu is back after each, with the highlight on "Sort TICs".
    EXPECT_TRUE(seen[2] == seen[4]);
    EXPECT_EQ(text(seen[2], 22, 11, 12), "2. Sort TICs");
    EXPECT_EQ(seen[2].at[11][22], 0x7F);
    for (int r = 0; r < 25; ++r) {
        if (r == 10 || r == 11) continue;
        for (int c = 0; c < 80; ++c) EXPECT_EQ(seen[2].at[r][c], seen[0].at[r][c]) << c << "," << r;
    }
}

}  // namespace
