// Scenarios built from layers ("base", --set), the template and the shipped
// JSON schema, checked against the keys the loaders accept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tools/flexio-sim/scenario.h"
#include "tools/flexio-sim/scenario_compose.h"
#include "tools/flexio-sim/scenario_print.h"

namespace {

using flexio_sim::json;

// ----- Layers -----------------------------------------------------------------

struct MergeCase {
  // Case name, shown by PrintTo in failure output and used by the instantiation's lambda as the
  // test name suffix.
  const char* name;
  // Scenario text the merge starts from; it is parsed and then changed in place.
  const char* base;
  // Layer text merged over the base, standing for a base file's child or a --set.
  const char* over;
  // Expected result.
  const char* merged;
};

// Lets gtest name a failing case by its name alone instead of printing the struct's bytes.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, AppliesTheLayerKeyByKey) {
  json base = json::parse(GetParam().base);
  // MergeScenario changes base in place; the layer is only read.
  flexio_sim::MergeScenario(base, json::parse(GetParam().over));
  // Comparing the dumped text also compares key order, which the case
  // SameNumberReplacesInPlaceWithTheLayersSpelling depends on, since its expected "104" sits
  // between "0x10" and "0x70".
  EXPECT_EQ(base.dump(), json::parse(GetParam().merged).dump());
}

// The cases spell out the merge rules. Objects merge key by key. Keys that are numbers match by
// value, so "104" replaces "0x68" in the same position and takes the layer's spelling. Root port
// lists merge entry by entry by position. Other lists and null replace what was there. Keys that
// are words never match numbers.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTest,
    ::testing::Values(
        MergeCase{"ObjectsMergeKeyByKey", R"({"reset": {"ends_pass": true, "status_register": 0}})",
                  R"({"reset": {"status_register": 4}, "cmos": {}})",
                  R"({"reset": {"ends_pass": true, "status_register": 4}, "cmos": {}})"},
        MergeCase{"SameNumberReplacesInPlaceWithTheLayersSpelling",
                  R"({"cmos": {"bytes": {"0x10": 1, "0x68": 0, "0x70": 2}}})", R"({"cmos": {"bytes": {"104": 1}}})",
                  R"({"cmos": {"bytes": {"0x10": 1, "104": 1, "0x70": 2}}})"},
        // Within one layer the same number twice stays twice, for the loader to refuse.
        MergeCase{"SameNumberTwiceInOneLayerStaysTwice", R"({"cmos": {"bytes": {"0x68": 0}}})",
                  R"({"cmos": {"bytes": {"0x68": 1, "104": 2}}})", R"({"cmos": {"bytes": {"0x68": 1, "104": 2}}})"},
        MergeCase{"RootPortsMergeByPosition",
                  R"({"pci": {"root_ports": [{"bus_numbers": 1}, {"bus_numbers": 2}, {"bus_numbers": 3}]}})",
                  R"({"pci": {"root_ports": [{}, {"present": false}]}})",
                  R"({"pci": {"root_ports": [{"bus_numbers": 1}, {"bus_numbers": 2, "present": false}, {"bus_numbers": 3}]}})"},
        MergeCase{"OtherArraysReplace", R"({"cmos": {"reads": {"0x68": [1, 2, 3]}}})",
                  R"({"cmos": {"reads": {"0x68": [0]}}})", R"({"cmos": {"reads": {"0x68": [0]}}})"},
        MergeCase{"NullReplaces", R"({"pci": {"root_ports": [{}, {}, {"endpoint": {"vendor_id": 1}}]}})",
                  R"({"pci": {"root_ports": [{}, {}, {"endpoint": null}]}})",
                  R"({"pci": {"root_ports": [{}, {}, {"endpoint": null}]}})"},
        MergeCase{"WordsAreNotNumbers", R"({"variables": {"Setup": {"size": 1}}})",
                  R"({"variables": {"FlexIoData": {"size": 2}}})",
                  R"({"variables": {"Setup": {"size": 1}, "FlexIoData": {"size": 2}}})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Files in a fresh folder of their own, removed afterwards.
class ScenarioFolder : public ::testing::Test {
 protected:
  // Each test gets a folder named after the test under gtest's temporary directory, so leftovers
  // from one test never reach another.
  void SetUp() override {
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("flexio_compose_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clearing first removes anything an earlier run left behind. The "sub" folder exists for the
    // tests whose base files live one folder down.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "sub");
  }
  // Removes the folder and every file written into it.
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Returns the full path, which tests compare against the "file" and "bases" that composition
  // records.
  std::string Write(const std::string& name, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before any compose reads it.
    std::ofstream(folder_ / name) << text;
    return (folder_ / name).string();
  }
  // Reads the file and parses each --set text in order, then composes. The second argument carries
  // the file's path and its folder, which base paths are resolved against.
  flexio_sim::ComposedScenario Compose(const std::string& name, const std::vector<std::string>& sets = {}) {
    const std::string path = (folder_ / name).string();
    std::string text, error;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // after a failed read, composition still runs on the empty text.
    EXPECT_TRUE(flexio_sim::ReadScenarioFile(path, text, error)) << error;
    std::vector<flexio_sim::ScenarioSetting> settings;
    for (const std::string& s : sets) {
      flexio_sim::ScenarioSetting setting;
      EXPECT_TRUE(flexio_sim::ParseSetting(s, setting)) << s;
      settings.push_back(setting);
    }
    return flexio_sim::ComposeScenario(text, {path, (folder_ / name).parent_path().string(), true}, settings);
  }
  // The layer a bad key is reported against, as the command line names it.
  std::string ErrorSource(const std::string& name, const std::vector<std::string>& sets = {}) {
    // Built before the try so that, when Compose itself throws, the catch still has a
    // ComposedScenario to ask SourceOf.
    flexio_sim::ComposedScenario composed{{}, {}, name};
    try {
      composed = Compose(name, sets);
      sim::Board board;
      // Composing only layers the JSON; loading it into a board is where keys and values are
      // checked.
      flexio_sim::LoadScenario(composed.scenario, board);
    } catch (const flexio_sim::ScenarioError& e) {
      // File-level errors carry their own source. A bad key has none and is traced to the layer
      // that last wrote it; for example, cmos.bytes.0x68 = 300 written by top.json over "typical"
      // is blamed on top.json.
      const std::string source = e.source().empty() ? composed.SourceOf(e.key()) : e.source();
      // Only the file name is kept, so the expected messages do not depend on the temporary
      // folder's path.
      return std::filesystem::path(source).filename().string() + ": " + e.what();
    }
    // Reached only when both composition and loading pass.
    return "accepted";
  }
  std::filesystem::path folder_;
};

TEST_F(ScenarioFolder, BaseTypicalIsTheBuiltInBoardWithTheFileOver) {
  Write("board.json", R"({"description": "mine", "base": "typical", "cmos": {"bytes": {"104": 1}}})");
  json scenario = Compose("board.json").scenario;
  // The origin record is checked by its own test; removing it here lets the rest compare as plain
  // JSON.
  scenario.erase("composed_from");  // what it was composed from: OriginNamesTheFileItsBasesAndTheSets
  json typical = flexio_sim::ParseScenarioText(flexio_sim::BuiltinScenario());
  typical.erase("description");
  json expected = {{"description", "mine"}};  // the description leads
  // Built in the composed order: the file's description first, then the typical board without its
  // description, then the file's own keys.
  flexio_sim::MergeScenario(expected, typical);
  flexio_sim::MergeScenario(expected, json::parse(R"({"cmos": {"bytes": {"104": 1}}})"));
  EXPECT_EQ(scenario, expected);
  // "base" is consumed by composition and never reaches the loader.
  EXPECT_FALSE(scenario.contains("base"));

  Write("bare.json", R"({"base": "typical"})");
  EXPECT_FALSE(Compose("bare.json").scenario.contains("description")) << "a base's description is not inherited";
}

// A base path is taken from the folder of the file that names it, and a
// base may have a base of its own.
TEST_F(ScenarioFolder, BaseChainFollowsEachFilesFolder) {
  Write("sub/locked.json", R"({"base": "typical", "chipset": {"pads": {"0x03060003": {"tx_lock": true}}}})");
  Write("sub/stuck.json", R"({"base": "locked.json", "chipset": {"bridge": {"busy_reads_after": "stuck"}}})");
  Write("top.json", R"({"base": "sub/stuck.json", "chipset": {"pads": {"0x03060003": {"cfg_lock": true}}}})");
  const json chipset = Compose("top.json").scenario["chipset"];
  EXPECT_EQ(chipset["bridge"]["busy_reads_after"], "stuck");
  // One pad object gathers keys from three layers: dw0 from typical, tx_lock from locked.json and
  // cfg_lock from top.json.
  EXPECT_EQ(chipset["pads"]["0x03060003"],
            json::parse(R"({"dw0": "0x00000000", "tx_lock": true, "cfg_lock": true})"));
  EXPECT_EQ(chipset["pads"]["0x03020014"]["input"], 1) << "from the typical board at the bottom";
}

// What a scenario was composed from travels with it: printed and read again,
// it names the same file, bases and settings, and the settings read with it
// are added. A --set drops the description of the board under it.
TEST_F(ScenarioFolder, OriginNamesTheFileItsBasesAndTheSets) {
  Write("sub/locked.json", R"({"base": "typical", "chipset": {"pads": {"0x03060003": {"tx_lock": true}}}})");
  const std::string top = Write("top.json", R"({"description": "mine", "base": "sub/locked.json"})");
  const json plain = Compose("top.json").scenario;
  // Holds only because the json keeps keys in the order they were written; the description is
  // placed first.
  EXPECT_EQ(plain.items().begin().key(), "description");
  // Bases are listed nearest first, as full paths, with the built-in board named "typical".
  EXPECT_EQ(plain["composed_from"],
            json({{"file", top}, {"bases", {(folder_ / "sub/locked.json").string(), "typical"}}, {"sets", json::array()}}));

  const json changed = Compose("top.json", {"cmos.bytes.0x68=1"}).scenario;
  EXPECT_FALSE(changed.contains("description")) << "CMOS 0x68 no longer holds what the file's description says";
  EXPECT_EQ(changed["composed_from"]["sets"], json({"cmos.bytes.0x68=1"}));
  EXPECT_EQ(Compose("top.json", {"cmos.bytes.0x68=1", "description=tuned"}).scenario["description"], "tuned");

  // The printed text carries its composed_from. Composing it again takes the file and bases from
  // that record and appends the new --set after the recorded one.
  Write("printed.json", changed.dump());
  const json again = Compose("printed.json", {"cmos.bytes.0x68=2"}).scenario;
  EXPECT_EQ(again["composed_from"]["file"], top);
  EXPECT_EQ(again["composed_from"]["bases"], changed["composed_from"]["bases"]);
  EXPECT_EQ(again["composed_from"]["sets"], json({"cmos.bytes.0x68=1", "cmos.bytes.0x68=2"}));

  // Base names are case sensitive; "Typical" is refused with a suggestion.
  Write("typo.json", R"({"base": "Typical"})");
  EXPECT_NE(ErrorSource("typo.json").find("did you mean \"typical\""), std::string::npos) << ErrorSource("typo.json");
}

struct LayerErrorCase {
  // Case name, also the test name suffix.
  const char* name;
  std::vector<std::pair<const char*, const char*>> files;  // the first is the scenario given
  // --set texts, applied in order after the file and its bases.
  std::vector<std::string> sets;
  const char* message;  // "file: key: what", file by its name only
};

void PrintTo(const LayerErrorCase& c, std::ostream* os) { *os << c.name; }

// Gives each parameterised case the fixture's own fresh folder.
class LayerErrorTest : public ScenarioFolder, public ::testing::WithParamInterface<LayerErrorCase> {};

TEST_P(LayerErrorTest, NamesTheLayerThatWroteTheKey) {
  // Every file is written before composing, so bases that point forward or in a circle can be
  // found.
  for (const auto& [name, text] : GetParam().files) Write(name, text);
  const std::string got = ErrorSource(GetParam().files.front().first, GetParam().sets);
  // Only the prefix is compared, so messages whose tail comes from the file system, such as
  // BaseMissing, need only "top.json: base: ".
  EXPECT_EQ(got.substr(0, std::string(GetParam().message).size()), GetParam().message) << got;
}

// Errors come from three sources. Loader errors name the layer that wrote the bad key. --set
// errors name the setting. File errors name the file itself, as in BaseInvalidJson and
// BasesInACircle, where a.json leads to b.json, whose base a.json repeats the chain.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayerErrorTest,
    ::testing::Values(
        LayerErrorCase{"KeyOfTheBase",
                       {{"top.json", R"({"base": "base.json"})"}, {"base.json", R"({"cmos": {"byts": {}}})"}},
                       {},
                       "base.json: cmos.byts: unknown key; did you mean \"bytes\"?"},
        LayerErrorCase{"KeyOfTheFileOverTheBase",
                       {{"top.json", R"({"base": "typical", "cmos": {"bytes": {"0x68": 300}}})"}},
                       {},
                       "top.json: cmos.bytes.0x68: value 300 is out of range"},
        LayerErrorCase{"KeyOfASetting",
                       {{"top.json", R"({"base": "typical"})"}},
                       {"chipset.bridge.busy_reads_after=Stuck"},
                       "--set chipset.bridge.busy_reads_after=Stuck: chipset.bridge.busy_reads_after: \"Stuck\" is "
                       "spelt \"stuck\""},
        LayerErrorCase{"SettingIndexBeyondTheList",
                       {{"top.json", R"({"base": "typical"})"}},
                       {"pci.root_ports[3].present=false"},
                       "--set pci.root_ports[3].present=false: pci.root_ports: the list has 3 entries; [3] is beyond"},
        LayerErrorCase{"SettingThroughAValue", {{"top.json", R"({"cmos": {"bytes": 5}})"}}, {"cmos.bytes.0x68=1"},
                       "--set cmos.bytes.0x68=1: cmos.bytes: holds 5, not an object with keys"},
        LayerErrorCase{"SettingOnAScenarioThatIsNoObject", {{"top.json", "5"}}, {"cmos.bytes.0x68=1"},
                       "--set cmos.bytes.0x68=1: (scenario): holds 5, not an object with keys"},
        LayerErrorCase{"SettingOfTheBase", {{"top.json", "{}"}}, {"base=typical"},
                       "--set base=typical: base: give the base in the scenario file"},
        LayerErrorCase{"SettingOfTheOrigin", {{"top.json", "{}"}}, {"composed_from.file=x"},
                       "--set composed_from.file=x: composed_from: names what a printed scenario was composed from"},
        LayerErrorCase{"OriginMalformed", {{"top.json", R"({"composed_from": {"file": "a", "sets": "b"}})"}}, {},
                       "top.json: composed_from.sets: expected a list of names"},
        LayerErrorCase{"SettingPathMalformed", {{"top.json", "{}"}}, {"cmos..bytes=1"},
                       "--set cmos..bytes=1: cmos..bytes: not a key path"},
        LayerErrorCase{"BaseNotAString", {{"top.json", R"({"base": 5})"}}, {},
                       "top.json: base: expected \"typical\" or the path of a scenario file, got 5"},
        LayerErrorCase{"BaseMissing", {{"top.json", R"({"base": "nowhere.json"})"}}, {},
                       "top.json: base: "},
        LayerErrorCase{"BaseInvalidJson", {{"top.json", R"({"base": "bad.json"})"}, {"bad.json", "{\"cmos\": }"}}, {},
                       "bad.json: line 1, column 10: not valid JSON"},
        LayerErrorCase{"BasesInACircle",
                       {{"a.json", R"({"base": "b.json"})"}, {"b.json", R"({"base": "a.json"})"}},
                       {},
                       "b.json: base: "}),
    [](const auto& info) { return std::string(info.param.name); });

// The text splits at the first '=' only, so "description=a=b" keeps "a=b". A value that parses as
// JSON is used as JSON; 0x0FFFFFFF and stuck are not valid JSON and stay text, while a quoted
// "null" becomes the string null.
TEST(SettingTest, ValueIsJsonWhenItParsesAndTextOtherwise) {
  struct Case {
    const char* text;
    const char* path;
    json value;
  };
  for (const Case& c : {Case{"cmos.bytes.0x68=1", "cmos.bytes.0x68", 1},
                        Case{"chipset.bridge.busy_reads_after=0x0FFFFFFF", "chipset.bridge.busy_reads_after",
                             "0x0FFFFFFF"},
                        Case{"chipset.bridge.busy_reads_after=stuck", "chipset.bridge.busy_reads_after", "stuck"},
                        Case{"reset.ends_pass=false", "reset.ends_pass", false},
                        Case{"ppis.smbus=\"null\"", "ppis.smbus", "null"},
                        Case{"description=a=b", "description", "a=b"},
                        Case{"pci.root_ports[1].endpoint=null", "pci.root_ports[1].endpoint", nullptr}}) {
    flexio_sim::ScenarioSetting setting;
    ASSERT_TRUE(flexio_sim::ParseSetting(c.text, setting)) << c.text;
    EXPECT_EQ(setting.path, c.path);
    EXPECT_EQ(setting.value, c.value) << c.text;
  }
  flexio_sim::ScenarioSetting setting;
  // Refused when there is no '=' or when the path before it is empty.
  EXPECT_FALSE(flexio_sim::ParseSetting("cmos.bytes.0x68", setting));
  EXPECT_FALSE(flexio_sim::ParseSetting("=1", setting));
}

TEST_F(ScenarioFolder, SettingsApplyOverTheFileInOrder) {
  Write("top.json", R"({"base": "typical", "cmos": {"bytes": {"0x68": 0}}})");
  // Settings apply one after another. The file's "0x68": 0 becomes "104": 1 in place, and then
  // "0x68": 2 replaces it again, leaving the single key checked below.
  const json scenario = Compose("top.json", {"cmos.bytes.104=1", "cmos.bytes.0x68=2", "pci.root_ports[1].present=false",
                                             "chipset.pads.0x03060003={\"tx_lock\": true}"})
                            .scenario;
  EXPECT_EQ(scenario["cmos"]["bytes"], json::parse(R"({"0x68": 2})"));
  // Setting one entry of a list by position neither grows nor shrinks it.
  EXPECT_EQ(scenario["pci"]["root_ports"].size(), 3u) << "the list of root ports starts as three entries";
  EXPECT_EQ(scenario["pci"]["root_ports"][1]["present"], false);
  // A value that is an object merges into the pad the typical board already has, keeping its dw0.
  EXPECT_EQ(scenario["chipset"]["pads"]["0x03060003"],
            json::parse(R"({"dw0": "0x00000000", "tx_lock": true})"));
}

// ----- Template and schema ------------------------------------------------------

json ReadJson(const std::string& path) {
  std::ifstream in(path);
  return json::parse(in);
}

// The whole report as text for one run, so two scenarios can be compared byte for byte.
std::string TextReport(const json& scenario) {
  std::ostringstream text;
  flexio_sim::PrintReport(flexio_sim::RunScenario(scenario), text, true);
  return text.str();
}

// Both the structured run and its printed text must match, so the template cannot differ from the
// built-in board in any way that reaches the report.
TEST(TemplateTest, DescribesTheTypicalBoard) {
  const json written = flexio_sim::ParseScenarioText(flexio_sim::TemplateScenario());
  const json typical = flexio_sim::ParseScenarioText(flexio_sim::BuiltinScenario());
  EXPECT_EQ(flexio_sim::RunScenario(written).dump(), flexio_sim::RunScenario(typical).dump());
  EXPECT_EQ(TextReport(written), TextReport(typical));
}

// A printed scenario composes to the very scenario it was printed from, key
// order included, for every example, with and without a --set; the report is
// a function of that scenario alone, so running the printed file gives the
// same report byte for byte (flexio_sim.cli.print_scenario_same_report runs
// one through the command line).
TEST(PrintScenarioTest, ComposesToTheScenarioItWasPrintedFrom) {
  // Counted so that an empty or mistyped scenario folder fails the test instead of passing with
  // nothing checked.
  size_t examples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(FLEXIO_SCENARIO_DIR)) {
    // Each example is checked twice: as it is, and with two settings, one of which changes a list
    // entry by position.
    for (const std::vector<std::string>& sets : {std::vector<std::string>{}, {"cmos.bytes.0x68=2", "pci.root_ports[1].present=false"}}) {
      const std::string path = entry.path().string();
      std::string text, error;
      ASSERT_TRUE(flexio_sim::ReadScenarioFile(path, text, error)) << error;
      std::vector<flexio_sim::ScenarioSetting> settings(sets.size());
      for (size_t i = 0; i < sets.size(); ++i) ASSERT_TRUE(flexio_sim::ParseSetting(sets[i], settings[i]));
      const json composed = flexio_sim::ComposeScenario(text, {path, entry.path().parent_path().string(), true}, settings).scenario;
      const std::string printed = flexio_sim::ScenarioText(composed);
      // A placeholder name is enough because the origin comes from the printed composed_from, not
      // from this argument.
      EXPECT_EQ(flexio_sim::ComposeScenario(printed, {"printed.json", "", true}).scenario, composed) << path;
      // The printed text is exactly the composed JSON, with no keys added or dropped.
      EXPECT_EQ(json::parse(printed), composed) << path;
    }
    ++examples;
  }
  EXPECT_GE(examples, 9u);
}

// --template given a scenario on the typical board writes every key and runs
// the same board; a scenario on the default board is refused.
TEST(PrintScenarioTest, TemplateOfAScenarioIsTheSameBoard) {
  for (const char* name : {"first-boot.json", "locked-switch-pad.json"}) {
    const json composed = flexio_sim::ComposeScenarioFile(std::string(FLEXIO_SCENARIO_DIR) + "/" + name);
    const std::optional<json> whole = flexio_sim::TemplateOf(composed);
    ASSERT_TRUE(whole.has_value()) << name;
    // The filled-in scenario gains the template's keys, such as smbus_devices, yet must still
    // print the same report.
    EXPECT_EQ((*whole)["smbus_devices"], flexio_sim::ParseScenarioText(flexio_sim::TemplateScenario())["smbus_devices"]);
    EXPECT_EQ(TextReport(*whole), TextReport(composed)) << name;
  }
  // other-series.json is not built on the typical board, so no template is produced.
  EXPECT_FALSE(flexio_sim::TemplateOf(flexio_sim::ComposeScenarioFile(FLEXIO_SCENARIO_DIR "/other-series.json")));
}

// The schema's object nodes, each with the key path that reaches it in a
// scenario; a node of numbered keys is reached through its first example key.
struct SchemaNode {
  std::vector<json> path;  // keys (strings) and list positions (numbers)
  // Points into the schema passed to CollectObjects; valid only while that json lives.
  const json* node;
};

// Follows one $ref of the form "#/$defs/name" by cutting the prefix; for example, "#/$defs/pad"
// resolves to schema["$defs"]["pad"].
const json& Resolve(const json& schema, const json& node) {
  if (!node.contains("$ref")) return node;
  const std::string ref = node["$ref"];
  return schema["$defs"][ref.substr(std::string("#/$defs/").size())];
}

// Walks the schema depth first. Each anyOf option is visited at the same path. A node with
// properties is recorded, and each property is visited with its key added to the path. Pattern
// properties are reached through the first key of the node's first example. List items are visited
// at position 0.
void CollectObjects(const json& schema, const json& node, std::vector<json> path, std::vector<SchemaNode>& out) {
  const json& n = Resolve(schema, node);
  if (n.contains("anyOf")) {
    for (const json& option : n["anyOf"]) CollectObjects(schema, option, path, out);
  }
  if (n.contains("properties")) {
    out.push_back({path, &n});
    for (const auto& [key, child] : n["properties"].items()) {
      std::vector<json> childPath = path;
      childPath.push_back(key);
      CollectObjects(schema, child, childPath, out);
    }
  }
  if (n.contains("patternProperties")) {
    std::vector<json> childPath = path;
    // Numbered keys have no fixed name, so the first key of the schema's own example gives the
    // path a real key the loader will accept.
    childPath.push_back(n["examples"][0].items().begin().key());
    for (const auto& [pattern, child] : n["patternProperties"].items()) CollectObjects(schema, child, childPath, out);
  }
  if (n.contains("items")) {
    std::vector<json> childPath = path;
    childPath.push_back(0);
    CollectObjects(schema, n["items"], childPath, out);
  }
}

// A scenario that reaches `path` and puts `leaf` there. Lists get the length
// their loader wants (three root ports), the probe in the first entry.
json ScenarioAt(const std::vector<json>& path, const json& leaf, size_t at = 0) {
  // Built from the innermost step outwards, so the leaf ends up at the end of the path.
  if (at == path.size()) return leaf;
  const json inner = ScenarioAt(path, leaf, at + 1);
  if (path[at].is_number()) {
    json list = json::array({inner});
    // The probe sits in entry 0, and empty objects pad root_ports up to three entries, so the
    // loader reaches the probe instead of refusing the list's length.
    const bool rootPorts = at > 0 && path[at - 1] == "root_ports";
    while (rootPorts && list.size() < 3) list.push_back(json::object());
    return list;
  }
  return json{{path[at].get<std::string>(), inner}};
}

// The keys the loader accepts at an object: those it lists when it refuses a
// key far from every known one.
std::vector<std::string> AcceptedKeys(const std::vector<json>& path) {
  // A key far from every known one makes the loader list all the keys it knows, rather than
  // suggesting the nearest one.
  constexpr const char* kProbe = "zzzzzzzzzzzzzzzzzzzzzzzz";
  sim::Board board;
  try {
    flexio_sim::LoadScenario(ScenarioAt(path, json{{kProbe, 0}}), board);
  } catch (const flexio_sim::ScenarioError& e) {
    const std::string what = e.what();
    const std::string marker = "known keys here: ";
    const size_t at = what.find(marker);
    // Any other refusal is returned as a single descriptive entry, so the comparison fails and
    // shows the message.
    if (at == std::string::npos) return {"(refused otherwise: " + what + ")"};
    std::vector<std::string> keys;
    std::stringstream list(what.substr(at + marker.size()));
    // Splits at commas and drops one leading space from each name.
    for (std::string key; std::getline(list, key, ',');) keys.push_back(key.substr(key.front() == ' ' ? 1 : 0));
    return keys;
  }
  // A loader that takes the unknown key lists nothing, and this entry makes that show as a
  // mismatch.
  return {"(accepted the probe key)"};
}

std::string PathText(const std::vector<json>& path) {
  std::string text;
  // Keys are written with a leading dot and positions in brackets; for example, pci, root_ports, 0
  // gives ".pci.root_ports[0]".
  for (const json& step : path) text += step.is_number() ? "[" + step.dump() + "]" : "." + step.get<std::string>();
  return text.empty() ? "(top)" : text;
}

// Sorting both lists makes the check exact in both directions: a key in the schema that the loader
// refuses fails, and so does a key the loader accepts that the schema leaves out.
TEST(SchemaTest, ObjectsListExactlyTheKeysTheLoadersAccept) {
  const json schema = ReadJson(FLEXIO_DOCS_DIR "/scenario.schema.json");
  std::vector<SchemaNode> nodes;
  CollectObjects(schema, schema, {}, nodes);
  // Guards against a schema walk that finds almost nothing and passes with little checked.
  ASSERT_GT(nodes.size(), 20u);
  for (const SchemaNode& n : nodes) {
    std::vector<std::string> listed;
    for (const auto& [key, value] : (*n.node)["properties"].items()) listed.push_back(key);
    std::vector<std::string> accepted = AcceptedKeys(n.path);
    std::sort(listed.begin(), listed.end());
    std::sort(accepted.begin(), accepted.end());
    EXPECT_EQ(listed, accepted) << PathText(n.path);
  }
}

// Every key of the schema is in the template, but for the keys that only
// inject a fault and have no value meaning "no fault", and alternatives of a
// key the template already holds.
TEST(SchemaTest, TemplateHoldsEveryKey) {
  // Key paths written as the template walk writes them, skipped either as a whole node or as a
  // single key.
  const std::set<std::string> faultsOnly = {
      ".variables.Setup.fail",           ".variables.Setup.fail_on_call", ".variables.Setup.fail_status",
      ".variables.FlexIoData.fail",      ".variables.FlexIoData.fail_on_call",
      ".variables.FlexIoData.fail_status",
      ".platform_control.entry_fails.GetInterface", ".platform_control.entry_fails.Command",
      ".platform_control.entry_fails.SettingsRead", ".platform_control.entry_fails.SettingsWrite",
      ".chipset.bridge.stuck_from_message",
      ".chipset.pads.*.owner_nibble",    // the alternative of owner
      ".chipset.pads.*.input_reads",     // a list of at least one level
      ".smbus_devices.*.fail_from",
      ".hob_faults.create_hob_fails_from", ".hob_faults.create_hob_fails_only",
      ".hob_faults.seed",                // the template's list is empty: no HOB is there before the pass
      ".base",                           // the template is a whole board
      ".composed_from",                  // ... that was not composed from anything
  };
  const json schema = ReadJson(FLEXIO_DOCS_DIR "/scenario.schema.json");
  const json written = flexio_sim::ParseScenarioText(flexio_sim::TemplateScenario());
  // Key paths of the template, numbered keys and list positions as "*".
  std::set<std::string> present;
  // Lists add nothing to the path; their entries are walked under the list's own key. Keys
  // starting with a digit become "*".
  std::function<void(const json&, const std::string&, bool)> walk = [&](const json& v, const std::string& path,
                                                                       bool numbered) {
    if (v.is_object()) {
      for (const auto& [key, child] : v.items()) {
        // The first character decides: a key starting with a digit counts as a numbered key.
        const bool number = !key.empty() && std::isdigit(static_cast<unsigned char>(key[0]));
        const std::string p = path + "." + (number ? "*" : key);
        present.insert(p);
        walk(child, p, number);
      }
    } else if (v.is_array()) {
      for (const json& e : v) walk(e, path, numbered);
    }
  };
  walk(written, "", false);
  std::vector<SchemaNode> nodes;
  CollectObjects(schema, schema, {}, nodes);
  for (const SchemaNode& n : nodes) {
    std::string base;
    // List positions are dropped and numbered keys become "*", so the schema path takes the same
    // form as the template's paths.
    for (const json& step : n.path) {
      if (step.is_string()) {
        const std::string key = step;
        base += "." + std::string(std::isdigit(static_cast<unsigned char>(key[0])) ? "*" : key);
      }
    }
    // A node that exists only to inject faults is skipped along with all of its keys.
    if (faultsOnly.contains(base)) continue;
    for (const auto& [key, value] : (*n.node)["properties"].items()) {
      const std::string p = base + "." + key;
      if (faultsOnly.contains(p)) continue;
      EXPECT_TRUE(present.contains(p)) << p << " is not in the template";
    }
  }
}

}  // namespace
