// The commands of README.md's code blocks, and the scripts its prose names, as they stand: every one
// is known here and checked, a quick one by running it (its usage form), one that builds or runs
// for minutes by its script or target, the arguments it is given and the build folder it names;
// and the program's own usage, which README.md points to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/examplemodels.h"
#include "support/tempdir.h"

namespace tnw {
namespace {

namespace fs = std::filesystem;
using testing::ChildResult;

// The project folder: the one above this test's data folder that holds README.md.
fs::path project_root() {
    for (fs::path p = fs::path(TNW_TEST_DATA_DIR); !p.empty() && p != p.root_path(); p = p.parent_path())
        if (fs::exists(p / "README.md") && fs::exists(p / "scripts")) return p;
    return {};
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A command line of a code block: its words (quotes kept as written) and its comment.
struct Command {
    std::string line;
    std::vector<std::string> words;
    std::string comment;
};

// The lines of the indented and fenced code blocks of a Markdown text, each cut at " #" into the
// command and its comment; a line that is a comment only continues the previous one's comment. A
// fenced block that names a language other than the shell's (```python) holds no commands.
std::vector<Command> code_block_commands(const std::string& markdown) {
    std::vector<Command> commands;
    std::istringstream in(markdown);
    bool blank_before = true, in_block = false, fenced = false, other_language = false;
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("```", 0) == 0) {
            fenced = !fenced;
            const std::string language = l.substr(3);
            other_language = fenced && !language.empty() && language != "sh" && language != "bash";
            blank_before = false;
            continue;
        }
        if (other_language) continue;
        const bool indented = l.rfind("    ", 0) == 0 && l.find_first_not_of(' ') != std::string::npos;
        if (fenced || (indented && (in_block || blank_before))) {
            in_block = !fenced;
            std::string text =
                l.substr(l.find_first_not_of(' ') == std::string::npos ? l.size() : l.find_first_not_of(' '));
            std::string comment;
            static const std::regex cut(R"((^|\s+)#)");
            std::smatch m;
            if (std::regex_search(text, m, cut)) {
                comment = text.substr(static_cast<std::size_t>(m.position(0) + m.length(0)));
                text = text.substr(0, static_cast<std::size_t>(m.position(0)));
            }
            if (text.empty()) {
                if (!commands.empty()) commands.back().comment += " " + comment;
                continue;
            }
            // "a && b" is two commands, the second with the comment.
            std::size_t from = 0;
            for (;;) {
                const std::size_t at = text.find(" && ", from);
                Command c;
                c.line = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
                std::istringstream words(c.line);
                for (std::string w; words >> w;) c.words.push_back(w);
                if (at == std::string::npos) {
                    c.comment = comment;
                    commands.push_back(c);
                    break;
                }
                commands.push_back(c);
                from = at + 4;
            }
        } else {
            in_block = false;
        }
        blank_before = l.find_first_not_of(' ') == std::string::npos;
    }
    return commands;
}

// The scripts the prose names in backquotes (`scripts/fuzz --regress`), as commands.
std::vector<Command> inline_script_commands(const std::string& markdown) {
    std::vector<Command> commands;
    static const std::regex span("`(scripts/[^`]*)`");
    for (auto it = std::sregex_iterator(markdown.begin(), markdown.end(), span); it != std::sregex_iterator();
         ++it) {
        Command c;
        c.line = (*it)[1].str();
        std::istringstream words(c.line);
        for (std::string w; words >> w;) c.words.push_back(w);
        commands.push_back(c);
    }
    return commands;
}

// Runs a program with its arguments in a child; exit status 127 when it cannot be started.
ChildResult run(const std::vector<std::string>& argv) {
    return testing::run_in_child([&] {
        std::vector<char*> a;
        for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        execvp(a[0], a.data());
        _exit(127);
    });
}

// The highest positional parameter a shell script reads ($1, ${2:-...}); 9 when it passes "$@" on.
// Comment lines and single-quoted text (an awk program's fields) are not the script's own.
// Both are dropped by a plain scan: the library's regular expressions recurse once per character
// matched, which runs out of stack on a long span in a sanitized build.
int positional_parameters(const std::string& text) {
    std::string uncommented;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::size_t first = text.find_first_not_of(" \t", at);
        if (first >= end || text[first] != '#') uncommented.append(text, at, end - at);
        if (end < text.size()) uncommented += '\n';
        at = end + 1;
    }
    std::string script;
    for (std::size_t at = 0; at < uncommented.size(); ++at) {
        if (uncommented[at] != '\'') {
            script += uncommented[at];
            continue;
        }
        const std::size_t close = uncommented.find('\'', at + 1);
        if (close == std::string::npos) {
            script.append(uncommented, at, std::string::npos);
            break;
        }
        script += "''";
        at = close;
    }
    if (script.find("\"$@\"") != std::string::npos || script.find("$#") != std::string::npos) return 9;
    int most = 0;
    static const std::regex param(R"(\$\{?([1-9]))");
    for (auto it = std::sregex_iterator(script.begin(), script.end(), param); it != std::sregex_iterator();
         ++it)
        most = std::max(most, (*it)[1].str()[0] - '0');
    return most;
}

// The names of a CMake option() or cache variable of the top-level build.
bool cmake_knows(const std::string& cmakelists, const std::string& name) {
    return std::regex_search(cmakelists, std::regex(R"(option\(\s*)" + name + R"(\s)")) ||
           std::regex_search(cmakelists, std::regex(R"(set\(\s*)" + name + R"(\s[^)]*CACHE)"));
}

class ReadmeCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        root = project_root();
        ASSERT_FALSE(root.empty()) << "no README.md above " << TNW_TEST_DATA_DIR;
        const std::string readme = read_file(root / "README.md");
        commands = code_block_commands(readme);
        for (Command& c : inline_script_commands(readme)) commands.push_back(std::move(c));
    }
    fs::path root;
    std::vector<Command> commands;
};

// The block parser on a fixture of each form the README uses.
TEST(ReadmeCodeBlocks, CommandsAreTheCodeLinesWithTheirComments) {
    const std::string md =
        "Text\n\n    a/b 1                # one\n    c [N]                # two,\n"
        "                         #   continued\n\nMore text\n    not code\n\n"
        "    d -x && e/f --g\n\n```\nh i\n```\n\n```python\nimport numpy\n```\n";
    const auto c = code_block_commands(md);
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0].words, (std::vector<std::string>{"a/b", "1"}));
    EXPECT_EQ(c[0].comment, " one");
    EXPECT_EQ(c[1].words, (std::vector<std::string>{"c", "[N]"}));
    EXPECT_NE(c[1].comment.find("continued"), std::string::npos);
    EXPECT_EQ(c[2].words, (std::vector<std::string>{"d", "-x"}));
    EXPECT_EQ(c[3].words, (std::vector<std::string>{"e/f", "--g"}));
    EXPECT_EQ(c[4].words, (std::vector<std::string>{"h", "i"}));
}

// Every command is of a kind checked here; a script starts (its shell reads it whole) and is given
// no more arguments than it reads; a configure names options the build has; a build and a
// benchmark name a folder configured by an earlier command, with the benchmarks on, and a target
// whose source takes the flags given.
TEST_F(ReadmeCommands, EveryCommandNamesWhatExistsInTheFormItTakes) {
    ASSERT_FALSE(commands.empty());
    const std::string cmakelists = read_file(root / "CMakeLists.txt");
    std::map<std::string, std::set<std::string>> configured;  // build folder -> its -D settings
    std::set<std::string> scripts_seen;
    for (const Command& c : commands) {
        SCOPED_TRACE(c.line);
        const std::string& program = c.words.front();
        std::vector<std::string> args(c.words.begin() + 1, c.words.end());
        if (program.rfind("scripts/", 0) == 0) {
            const fs::path script = root / program;
            ASSERT_TRUE(fs::is_regular_file(script));
            EXPECT_EQ(access(script.c_str(), X_OK), 0) << "not executable";
            const std::string text = read_file(script);
            // A Python script (its interpreter named on its first line) is parsed by that
            // interpreter and takes its arguments as a list; a shell script is read by the shell.
            const std::string first_line = text.substr(0, text.find('\n'));
            const bool python = first_line.rfind("#!", 0) == 0 && first_line.ends_with("python3");
            const ChildResult syntax =
                python ? run({first_line.substr(2), "-c",
                              "import ast, sys; ast.parse(open(sys.argv[1]).read())", script.string()})
                       : run({"bash", "-n", script.string()});
            EXPECT_TRUE(syntax.exited && syntax.status == 0) << syntax.err;
            if (!python) {
                EXPECT_LE(static_cast<int>(args.size()), positional_parameters(text))
                    << "more arguments than the script reads";
            }
            for (const std::string& a : args)
                if (a.rfind("--", 0) == 0) {
                    EXPECT_NE(text.find("\"" + a + "\""), std::string::npos)
                        << a << " is not taken by " << program;
                }
            scripts_seen.insert(program);
        } else if (program == "cmake" && !args.empty() && args[0] == "--build") {
            ASSERT_GE(args.size(), 2u);
            EXPECT_TRUE(configured.count(args[1])) << args[1] << " is configured by no command before";
        } else if (program == "cmake") {
            std::string build_dir;
            std::set<std::string> settings;
            for (std::size_t i = 0; i < args.size(); ++i) {
                if (args[i] == "-S") {
                    ASSERT_LT(i + 1, args.size());
                    EXPECT_EQ(args[i + 1], ".") << "run from the project folder";
                    ++i;
                } else if (args[i] == "-B") {
                    ASSERT_LT(i + 1, args.size());
                    build_dir = args[++i];
                } else if (args[i] == "-G") {
                    ASSERT_LT(i + 1, args.size());
                    EXPECT_EQ(args[++i], "Ninja") << "the generator scripts/setup installs";
                } else if (args[i].rfind("-D", 0) == 0) {
                    const std::string setting = args[i].substr(2);
                    const std::string name = setting.substr(0, setting.find('='));
                    if (name == "CMAKE_BUILD_TYPE") {
                        const std::string type = setting.substr(setting.find('=') + 1);
                        EXPECT_TRUE(type == "Release" || type == "RelWithDebInfo" || type == "Debug") << type;
                    } else {
                        EXPECT_TRUE(cmake_knows(cmakelists, name)) << name << " is no option of the build";
                    }
                    settings.insert(setting);
                } else {
                    ADD_FAILURE() << "unexpected cmake argument " << args[i];
                }
            }
            EXPECT_FALSE(build_dir.empty());
            configured[build_dir] = settings;
        } else if (std::regex_match(program, std::regex(R"(build/[^/]+/bench/bench_\w+)"))) {
            const std::string dir = program.substr(0, program.rfind("/bench/"));
            ASSERT_TRUE(configured.count(dir)) << dir << " is configured by no command before";
            EXPECT_TRUE(configured[dir].count("TNW_BUILD_BENCH=ON")) << dir << " builds no benchmarks";
            const std::string name = program.substr(program.rfind("/bench_") + 7);
            const fs::path source = root / "bench" / (name + "_bench.cpp");
            ASSERT_TRUE(fs::is_regular_file(source)) << "no benchmark target bench_" << name;
            const std::string text = read_file(source);
            for (const std::string& a : args) {
                if (a.rfind("--benchmark_", 0) == 0) {
                    EXPECT_NE(text.find("benchmark::Initialize"), std::string::npos) << a;
                } else if (a.rfind("--", 0) == 0) {
                    EXPECT_NE(text.find("\"" + a + "\""), std::string::npos)
                        << a << " is not taken by " << source;
                } else {
                    EXPECT_NE(text.find("argv[1]"), std::string::npos)
                        << a << ": " << source << " reads no argument";
                }
            }
        } else {
            ADD_FAILURE() << "a README command of a kind this test does not check: " << program;
        }
    }
    // The commands that the rest of the README leans on are among them.
    for (const char* s : {"scripts/test", "scripts/run-example", "scripts/verify", "scripts/fuzz"})
        EXPECT_TRUE(scripts_seen.count(s)) << s;
}

// The example runner's quick form: a name it does not know stops it at once, before it builds,
// with the list of its examples; those are the ones the README names beside the command and the
// ones the model writer writes.
TEST_F(ReadmeCommands, TheExampleRunnerNamesTheExamplesTheReadmeAndTheWriterKnow) {
    const auto it = std::find_if(commands.begin(), commands.end(),
                                 [](const Command& c) { return c.words.front() == "scripts/run-example"; });
    ASSERT_NE(it, commands.end());
    const ChildResult r = run({(root / "scripts/run-example").string(), "no-such-example"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(r.out, "") << "it went on past the name check";
    const std::string marker = "the examples: ";
    const auto at = r.err.find(marker);
    ASSERT_NE(at, std::string::npos) << r.err;
    std::istringstream list(r.err.substr(at + marker.size()));
    std::set<std::string> listed;
    for (std::string name; list >> name;) listed.insert(name);
    std::set<std::string> written;
    for (const auto& [name, build] : testing::example_models()) written.insert(name);
    EXPECT_EQ(listed, written);
    static const std::regex word(R"([a-z]+(-[a-z]+)*)");
    std::set<std::string> in_readme;
    for (auto w = std::sregex_iterator(it->comment.begin(), it->comment.end(), word);
         w != std::sregex_iterator(); ++w)
        if (written.count(w->str())) in_readme.insert(w->str());
    EXPECT_EQ(in_readme, written) << it->comment;
    // The default the README gives is the script's.
    EXPECT_NE(it->comment.find("v-catchment (default)"), std::string::npos);
    EXPECT_NE(read_file(root / "scripts/run-example").find("name=${1:-v-catchment}"), std::string::npos);
}

// The program's usage: "--help" and "-h" print it and end at once, in a folder that holds no model
// (a run would ask for the prefix there) and with a model folder's "batch.pfx" present, where a
// run would start; neither reads standard input nor writes a file. The usage names what the
// program reads and its exit statuses.
TEST(ProgramUsage, HelpPrintsTheUsageAndRunsNothing) {
    for (const char* option : {"--help", "-h"})
        for (bool model_folder : {false, true}) {
            SCOPED_TRACE(std::string(option) + (model_folder ? " in a model folder" : " in an empty folder"));
            testing::TempDir dir;
            if (model_folder) dir.write("batch.pfx", "a\n");
            const ChildResult r = testing::run_in_child([&] {
                const int null = ::open("/dev/null", O_RDONLY);
                if (null < 0 || dup2(null, 0) < 0) _exit(126);
                execl(TNW_BINARY, TNW_BINARY, option, static_cast<char*>(nullptr));
                _exit(127);
            });
            ASSERT_TRUE(r.exited);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(r.err, "");
            for (const char* word : {"Usage: tnw", "\"batch.pfx\"", "\"parallelindx.dat\"", "Exit status",
                                     "  0 ", "  1 ", "  130 ", "  143 "})
                EXPECT_NE(r.out.find(word), std::string::npos) << word << " missing from:\n" << r.out;
            std::vector<std::string> files;
            for (const auto& e : fs::directory_iterator(dir.path())) files.push_back(e.path().filename());
            EXPECT_EQ(files, std::vector<std::string>(model_folder ? 1 : 0, "batch.pfx"));
        }
}

}  // namespace
}  // namespace tnw
