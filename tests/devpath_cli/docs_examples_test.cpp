// Every example command of docs/devpath.md, run as the doc shows it: a line
// "$ devpath ..." in a code block, followed by what it prints (stderr, then
// stdout, as a terminal shows them, since the tool writes its output last).
// A comment "# exit N" gives the exit status; otherwise it is 0. A pipe may
// join devpath commands, and printf may feed the first one; "> FILE" sends
// the output of the last one to a file, and "mkdir -p DIR" makes a
// directory. The examples run in a directory of their own, so that files
// they write stay there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/devpath_cli/tool_run.h"

namespace {

struct Example {
  size_t Line;
  std::string Command;
  std::string Expected;
};

std::vector<Example> ReadExamples(const std::string& Path) {
  std::ifstream in(Path);
  std::vector<Example> examples;
  bool inBlock = false;
  Example* current = nullptr;
  std::string line;
  for (size_t number = 1; std::getline(in, line); number++) {
    if (line.rfind("```", 0) == 0) {
      inBlock = !inBlock;
      current = nullptr;
    } else if (inBlock && line.rfind("$ ", 0) == 0) {
      examples.push_back({number, line.substr(2), ""});
      current = &examples.back();
    } else if (current != nullptr) {
      current->Expected += line + "\n";
    }
  }
  return examples;
}

// Words of a shell command line: quotes, backslashes, "|" and a "#" comment.
std::vector<std::string> ShellWords(const std::string& Line, std::string* Comment) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (size_t i = 0; i < Line.size(); i++) {
    const char c = Line[i];
    if (c == '\'' || c == '"') {
      const size_t close = Line.find(c, i + 1);
      word += Line.substr(i + 1, close - i - 1);
      inWord = true;
      i = close;
    } else if (c == '\\' && i + 1 < Line.size()) {
      word += Line[++i];
      inWord = true;
    } else if (c == ' ' || c == '|' || c == '>') {
      if (inWord) words.push_back(word);
      if (c != ' ') words.push_back(std::string(1, c));
      word.clear();
      inWord = false;
    } else if (c == '#' && !inWord) {
      *Comment = Line.substr(i + 1);
      break;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// printf's escapes: \n, \t, \\ and \xHH.
std::string Printf(const std::string& Format) {
  std::string out;
  for (size_t i = 0; i < Format.size(); i++) {
    if (Format[i] != '\\' || i + 1 == Format.size()) {
      out += Format[i];
      continue;
    }
    const char e = Format[++i];
    if (e == 'n')
      out += '\n';
    else if (e == 't')
      out += '\t';
    else if (e == 'x')
      out += static_cast<char>(std::stoi(Format.substr(i + 1, 2), nullptr, 16)), i += 2;
    else
      out += e;
  }
  return out;
}

ToolRun RunPipeline(std::vector<std::string> Words) {
  std::string outputFile;
  const auto redirect = std::find(Words.begin(), Words.end(), ">");
  if (redirect != Words.end()) {
    outputFile = redirect[1];
    Words.erase(redirect, Words.end());
  }
  ToolRun result{0, "", ""};
  std::vector<std::string> stage;
  for (size_t i = 0; i <= Words.size(); i++) {
    if (i < Words.size() && Words[i] != "|") {
      stage.push_back(Words[i]);
      continue;
    }
    if (stage.at(0) == "mkdir") {
      std::filesystem::create_directories(stage.back());
    } else if (stage.at(0) == "printf") {
      result.Out = Printf(stage.at(1));
    } else {
      EXPECT_EQ(stage[0], "devpath");
      const ToolRun run = RunDevpath(std::vector<std::string>(stage.begin() + 1, stage.end()), result.Out);
      result = {run.Exit, run.Out, result.Err + run.Err};
    }
    stage.clear();
  }
  if (!outputFile.empty()) {
    std::ofstream(outputFile, std::ios::binary) << result.Out;
    result.Out.clear();
  }
  return result;
}

TEST(DocsExamples, EveryExampleInTheDevpathDocPrintsWhatTheDocShows) {
  const std::vector<Example> examples = ReadExamples(std::string(DEVPATH_DOCS_DIR) + "/devpath.md");
  ASSERT_FALSE(examples.empty());
  const std::filesystem::path home = std::filesystem::current_path();
  const ScratchDir scratch;
  std::filesystem::current_path(scratch.path);
  for (const Example& example : examples) {
    std::string comment;
    const std::vector<std::string> words = ShellWords(example.Command, &comment);
    const size_t exitAt = comment.find("exit ");
    const int expectedExit = exitAt == std::string::npos ? 0 : std::stoi(comment.substr(exitAt + 5));
    const ToolRun run = RunPipeline(words);
    EXPECT_EQ(run.Exit, expectedExit) << "docs/devpath.md:" << example.Line << ": " << example.Command;
    EXPECT_EQ(run.Err + run.Out, example.Expected) << "docs/devpath.md:" << example.Line << ": " << example.Command;
  }
  std::filesystem::current_path(home);
}

}  // namespace
