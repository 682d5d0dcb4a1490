// The layer rule as a test: every #include of every folder in docs/design.md's
// table of layers, against that table's "may include" column. A wrong arrow
// (a lower layer's header in a higher one, Qt where the table says none,
// widgets where it says no widgets) fails, naming the file and the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Layer {
    std::set<std::string> mayInclude;  // folders, itself among them
    bool qt = false;
    bool widgets = false;
};
using Layers = std::map<std::string, Layer>;  // by folder, "sender" for `sender/`

std::vector<std::string> Quoted(const std::string& cell)
{
    std::vector<std::string> names;
    static const std::regex quoted("`([^`]+)`");
    for (auto it = std::sregex_iterator(cell.begin(), cell.end(), quoted); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

// The table whose header is "| folder | library | what | may include |": a
// row's folders (`x/`), its libraries, and what it may include, by library
// name, "Qt", "Widgets", "no widgets", "all of the above" or "anything".
Layers ParseLayers(const std::string& markdown)
{
    std::istringstream in(markdown);
    std::string line;
    while (std::getline(in, line) && line.rfind("| folder | library |", 0) != 0) {
    }
    std::getline(in, line);  // |---|
    std::map<std::string, std::string> folderOf;  // library -> folder
    std::vector<std::string> above;
    std::vector<std::string> anyFolder;  // those that may include anything
    Layers layers;
    while (std::getline(in, line) && line.rfind('|', 0) == 0) {
        std::vector<std::string> cells;
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');)
            cells.push_back(cell);
        if (cells.size() < 4)
            continue;
        std::vector<std::string> folders;
        for (const std::string& name : Quoted(cells[0]))
            if (!name.empty() && name.back() == '/')
                folders.push_back(name.substr(0, name.size() - 1));
        for (const std::string& library : Quoted(cells[1]))
            folderOf[library] = folders.empty() ? "" : folders.front();
        const std::string& rule = cells[3];
        Layer layer;
        const bool anything = rule.find("anything") != std::string::npos;
        if (rule.find("all of the above") != std::string::npos || anything) {
            for (const std::string& folder : above) {
                layer.mayInclude.insert(folder);
                layer.qt = layer.qt || layers[folder].qt;
                layer.widgets = layer.widgets || layers[folder].widgets;
            }
        }
        // A layer's headers bring what they include: Qt through comport/, say.
        for (const std::string& library : Quoted(rule)) {
            if (!folderOf.count(library))
                continue;
            const std::string& folder = folderOf[library];
            layer.mayInclude.insert(folder);
            layer.qt = layer.qt || layers[folder].qt;
            layer.widgets = layer.widgets || layers[folder].widgets;
        }
        layer.qt = layer.qt || anything || rule.find("Qt") != std::string::npos;
        layer.widgets = (layer.widgets || anything || rule.find("Widgets") != std::string::npos) &&
                        rule.find("no widgets") == std::string::npos;
        for (const std::string& folder : folders) {
            Layer own = layer;
            own.mayInclude.insert(folders.begin(), folders.end());
            layers[folder] = own;
            above.push_back(folder);
            if (anything)
                anyFolder.push_back(folder);
        }
    }
    // "anything" is every folder, those below it too.
    for (const std::string& folder : anyFolder)
        layers[folder].mayInclude.insert(above.begin(), above.end());
    return layers;
}

struct Include {
    std::string file;
    int line;
    std::string header;
    bool angled;
};

std::vector<Include> Includes(const fs::path& root, const std::string& folder)
{
    static const std::set<std::string> sources = {".h", ".hpp", ".c", ".cc", ".cpp"};
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> found;
    if (!fs::is_directory(root / folder))
        return found;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
        if (!entry.is_regular_file() || !sources.count(entry.path().extension().string()))
            continue;
        std::ifstream file(entry.path());
        std::string text;
        int number = 0;
        for (std::string line; std::getline(file, line);) {
            ++number;
            std::smatch match;
            if (std::regex_search(line, match, include))
                found.push_back({fs::relative(entry.path(), root).generic_string(), number, match[2], match[1] == "<"});
        }
    }
    return found;
}

// What is wrong with one folder's includes, a line each.
std::vector<std::string> WrongArrows(const Layers& layers, const fs::path& root,
                                     const std::function<bool(const std::string&)>& isWidgets)
{
    std::vector<std::string> wrong;
    for (const auto& [folder, layer] : layers) {
        for (const Include& include : Includes(root, folder)) {
            const std::string where = include.file + ":" + std::to_string(include.line) + ": " + include.header;
            const std::string first = include.header.substr(0, include.header.find('/'));
            const bool project = include.header.find('/') != std::string::npos && layers.count(first);
            const bool qt = include.angled && include.header.size() > 1 && include.header[0] == 'Q' &&
                            (std::isupper(static_cast<unsigned char>(include.header[1])) || include.header[1] == 't');
            if (project && !layer.mayInclude.count(first))
                wrong.push_back(where + " (" + folder + "/ may not include " + first + "/)");
            else if (qt && !layer.qt)
                wrong.push_back(where + " (" + folder + "/ may not include Qt)");
            else if (qt && !layer.widgets && isWidgets(include.header))
                wrong.push_back(where + " (" + folder + "/ may not include widgets)");
        }
    }
    return wrong;
}

std::string Read(const fs::path& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

bool IsWidgetsHeader(const std::string& header)
{
    if (header.rfind("QtWidgets/", 0) == 0)
        return true;
#ifdef SENDER_QT_WIDGETS_INCLUDE
    return fs::exists(fs::path(SENDER_QT_WIDGETS_INCLUDE) / header);
#else
    return false;
#endif
}

// A made-up tree with a right and a wrong arrow of each kind.
class LayersOfATree : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("layers_test_" + std::to_string(std::random_device()()));
        fs::remove_all(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    void Write(const std::string& path, const std::string& text)
    {
        fs::create_directories((root_ / path).parent_path());
        std::ofstream(root_ / path) << text;
    }
    fs::path root_;
};

const char* const Table = R"(# How it is built

| folder | library | what | may include |
|---|---|---|---|
| `core/` | `core` | pure | the standard library |
| `port/` | `port`, `port_setup` | the port | `core`, Qt Core (Widgets for `port_setup`) |
| `cli/` | `cli` | a program | `port`, `core` (no widgets) |
| `app/` | `app` | the window | all of the above |
| `tests/` | one per suite | tests | anything |

After the table.
)";

}  // namespace

TEST_F(LayersOfATree, EachWrongArrowIsFoundAndNoRightOne)
{
    const Layers layers = ParseLayers(Table);
    ASSERT_EQ(layers.size(), 5u);
    EXPECT_EQ(layers.at("cli").mayInclude, (std::set<std::string>{"cli", "port", "core"}));
    EXPECT_EQ(layers.at("app").mayInclude, (std::set<std::string>{"app", "cli", "port", "core"}));
    EXPECT_TRUE(layers.at("app").widgets);
    EXPECT_FALSE(layers.at("cli").widgets);

    Write("core/a.h", "#include <string>\n#include \"core/b.h\"\n");
    Write("core/b.cpp", "#include \"port/p.h\"\n#include <QString>\n");
    Write("port/p.cpp", "#include \"core/a.h\"\n#include <QString>\n#include <QDialog>\n#include \"app/w.h\"\n");
    Write("cli/main.cpp", "#include \"port/p.h\"\n  #  include <QCoreApplication>\n#include <QWidget>\n");
    Write("app/w.cpp", "#include \"cli/c.h\"\n#include <QWidget>\n#include \"tests/t.h\"\n");
    Write("tests/t.cpp", "#include \"app/w.h\"\n#include \"core/a.h\"\n#include \"main.moc\"\n");
    Write("core/notes.txt", "#include \"app/w.h\"\n");  // not a source
    const auto widgets = [](const std::string& header) { return header == "QWidget" || header == "QDialog"; };
    std::vector<std::string> wrong = WrongArrows(layers, root_, widgets);
    std::sort(wrong.begin(), wrong.end());
    const std::vector<std::string> expected = {
        "app/w.cpp:3: tests/t.h (app/ may not include tests/)",
        "cli/main.cpp:3: QWidget (cli/ may not include widgets)",
        "core/b.cpp:1: port/p.h (core/ may not include port/)",
        "core/b.cpp:2: QString (core/ may not include Qt)",
        "port/p.cpp:4: app/w.h (port/ may not include app/)",
    };
    EXPECT_EQ(wrong, expected);
}

TEST(Layers, EveryIncludeKeepsToDesignMd)
{
    const fs::path root = SENDER_SOURCE_DIR;
    const Layers layers = ParseLayers(Read(root / "docs/design.md"));
    for (const char* folder : {"protocol", "sender", "comport", "ui", "tools", "firmware", "tests", "bench"})
        EXPECT_TRUE(layers.count(folder)) << folder << "/ is not in design.md's table of layers";
    ASSERT_FALSE(layers.empty());
    EXPECT_FALSE(layers.at("sender").qt);
    EXPECT_FALSE(layers.at("tools").widgets);
    const std::vector<std::string> wrong = WrongArrows(layers, root, IsWidgetsHeader);
    std::string all;
    for (const std::string& w : wrong)
        all += "\n  " + w;
    EXPECT_TRUE(wrong.empty()) << "includes against design.md's table of layers:" << all;
}
