// Object values: the script, the lookup by model path and the split over
// the nodes.

#include <gtest/gtest.h>

#include <limits>

#include "tests/world/model_fixture.h"
#include "world/obj_values.h"

namespace bm::test {
namespace {

// Writes a script of object values into the test's folder, looks models up by path and checks the
// value each one gets. The first GetObjValue after FreeObjValues reads the script into ObjValues,
// and later lookups answer from that table, so a test has to free it before new text counts.
// DistributeObjValue then divides a model's value among its nodes by volume, and the last test
// runs the whole way from script to node through a model load.
class ObjValuesTest : public ModelTest {
protected:
    void Script(const std::string& text) {
        dir.Write("stdstuff/ObjValues.lc", text);
        FreeObjValues();
    }
};

TEST_F(ObjValuesTest, LookupByModelName) {
    // The values cover the conversions: a string holding a number counts as that number, other
    // strings and tables give 0, a negative value gives 0, 0.5 drops to 0 and 1e10 saturates at
    // the int32 maximum.
    Script(
        "bench01 = 250\r\n"
        "Laterne = \"42\"\r\n"
        "Zaun = \"viel\"\r\n"
        "Mast = -5\r\n"
        "Stein = 0.5\r\n"
        "Bus = 1e10\r\n"
        "_G[\"a.b\"] = 7\r\n"
        "_G[12] = 3\r\n"
        "_G[\"" +
        std::string(60, 'x') +
        "\"] = 9\r\n"
        "Rund = math.floor(3.7)\r\n"
        "Tisch = { 1 }\r\n");
    // Sixty capitals must find the lower-case key, while its first 47 characters alone must find
    // nothing.
    const std::string longName = std::string(60, 'X') + ".mox";
    const std::string cutName = std::string(47, 'x') + ".mox";
    struct Case {
        const char* path;
        int32_t value;
    } cases[] = {
        {"Scenarios\\Demo\\V1\\Objects\\Bench01.mox", 250},
        {"BENCH01", 250},
        {"Objects/bench01.MOX", 250},
        {"Laterne.mox", 42},
        {"Zaun.mox", 0},
        {"Mast.mox", 0},
        {"Stein.mox", 0},
        {"Bus.mox", std::numeric_limits<int32_t>::max()},
        {"x\\a.b.mox", 7},
        {"a.mox", 0},
        {"12.mox", 3},
        {longName.c_str(), 9},  // names are held whole
        {cutName.c_str(), 0},
        {"Rund.mox", 3},
        {"Tisch.mox", 0},
        {"Objects\\", 0},
        {nullptr, 0},
    };
    // Streaming a null char pointer is undefined, so the failure message replaces it with a word.
    for (const Case& c : cases)
        EXPECT_EQ(GetObjValue(c.path), c.value) << (c.path != nullptr ? c.path : "null");
    EXPECT_TRUE(ObjValues.loaded);
}

TEST_F(ObjValuesTest, NamesThatDifferInCaseKeepOneEntry) {
    // Both names match the same lookup, so one entry is left; which of the two values it holds is
    // left open.
    Script("Kiste = 10\r\nKISTE = 20\r\n");
    const int32_t value = GetObjValue("kiste.mox");
    EXPECT_TRUE(value == 10 || value == 20);
    EXPECT_EQ(ObjValues.entries.size(), 1u);
}

TEST_F(ObjValuesTest, ErrorsKeepWhatWasAssignedBefore) {
    // The error comes at run time, after the first assignment, so Eins stays and Zwei is never
    // set.
    Script("Eins = 1\r\nerror(\"stop\")\r\nZwei = 2\r\n");
    EXPECT_EQ(GetObjValue("Eins.mox"), 1);
    EXPECT_EQ(GetObjValue("Zwei.mox"), 0);
    // A syntax error keeps the whole script from running, so there is no entry at all.
    Script("Eins = = 1\r\n");
    EXPECT_EQ(GetObjValue("Eins.mox"), 0);
    EXPECT_TRUE(ObjValues.entries.empty());
    // Without a script every model has value 0; the table is read once.
    FreeObjValues();
    EXPECT_EQ(GetObjValue("Eins.mox"), 0);
    // The good script is on disk now, but the failed read already counted as loaded; the value 1
    // appears only after FreeObjValues.
    dir.Write("stdstuff/ObjValues.lc", std::string("Eins = 1\r\n"));
    EXPECT_EQ(GetObjValue("Eins.mox"), 0) << "not read again";
    FreeObjValues();
    EXPECT_FALSE(ObjValues.loaded);
    EXPECT_EQ(GetObjValue("Eins.mox"), 1);
}

// Each node measures v by 1 by 1, so its volume is v itself.
Model NodesWithVolumes(std::initializer_list<float> volumes) {
    Model model;
    for (const float v : volumes) {
        ModelNode node;
        node.bounds[3] = v;
        node.bounds[4] = 1.0f;
        node.bounds[5] = 1.0f;
        model.nodes.push_back(node);
    }
    return model;
}

TEST(ObjValueShares, SplitByVolume) {
    struct Case {
        int32_t value;
        std::vector<float> volumes;
        // One expected share for each volume, in the same order. Volumes 1 and 3 with value 100
        // give 20 and 60: the ratio is kept, though the sum is 80, while a single node with volume
        // takes all 100.
        std::vector<int32_t> shares;
    } cases[] = {
        {100, {1, 3}, {20, 60}},
        {100, {0}, {0}},
        {100, {2}, {100}},
        {0, {1, 3}, {0, 0}},
        {-7, {1}, {0}},
        {100, {0, 0}, {0, 0}},
        // The largest value rounds to 2^31 in single precision: saturated.
        {std::numeric_limits<int32_t>::max(), {1}, {std::numeric_limits<int32_t>::max()}},
    };
    for (const Case& c : cases) {
        Model model;
        for (const float v : c.volumes) {
            Model one = NodesWithVolumes({v});
            model.nodes.push_back(one.nodes[0]);
        }
        model.objValue = c.value;
        // The marker 123 shows that an expected share of 0 was really written.
        for (ModelNode& n : model.nodes)
            n.valueShare = 123;
        DistributeObjValue(model);
        for (size_t i = 0; i < c.shares.size(); ++i)
            EXPECT_EQ(model.nodes[i].valueShare, c.shares[i]) << c.value << " node " << i;
    }
}

TEST_F(ObjValuesTest, LoadModelAttachesTheValue) {
    Script("Kiosk = 1000\r\n");
    MoxData mox;
    const float lo[3] = {0, 0, 0}, hi[3] = {2, 2, 2};
    mox.AddBox(lo, hi, 0);
    mox.materialIds = {1};
    WriteModel("Objects/Kiosk", mox);
    const int32_t slot = Load("Objects/Kiosk");
    EXPECT_EQ(ModelAt(slot)->objValue, 1000);
    EXPECT_EQ(ModelAt(slot)->nodes[0].valueShare, 1000);
}

}  // namespace
}  // namespace bm::test
