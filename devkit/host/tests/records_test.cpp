#include <gtest/gtest.h>

#include "common/shown_address.h"
#include "records/json_merge.h"
#include "records/record_store.h"
#include "records/records.h"
#include "temporary_folder.h"

namespace tavo::devkit
{

TEST(RecordStore, keepsTextsByKindAndIdInTheOrderOfTheirFirstPut)
{
    const vms_server_plugins::analytics::orlix::TemporaryFolder folder;
    for (const auto& store :
         {makeMemoryRecordStore(), openDatabaseRecordStore(folder.path("records.db"))})
    {
        store->put(RecordKind::device, "b", "1");
        store->put(RecordKind::device, "a", "2");
        store->put(RecordKind::settings, "b", "3");
        store->put(RecordKind::device, "b", R"({"t":"'; zwölf"})");
        EXPECT_EQ(store->find(RecordKind::device, "b"), R"({"t":"'; zwölf"})");
        EXPECT_EQ(store->find(RecordKind::server, "b"), std::nullopt);
        EXPECT_EQ(store->ids(RecordKind::device), (std::vector<std::string>{"b", "a"}));

        store->remove(RecordKind::device, "b");
        store->remove(RecordKind::device, "c");
        EXPECT_EQ(store->ids(RecordKind::device), (std::vector<std::string>{"a"}));
        EXPECT_EQ(store->find(RecordKind::settings, "b"), "3");
    }
    EXPECT_EQ(
        openDatabaseRecordStore(folder.path("records.db"))->find(RecordKind::settings, "b"), "3");
    EXPECT_THROW((void)openDatabaseRecordStore("/nowhere/at/all/records.db"), std::runtime_error);
}

TEST(JsonMerge, appliesAPatchMemberByMember)
{
    const struct
    {
        const char* name;
        const char* original;
        const char* patch;
        const char* expected;
    } kCases[] = {
        {"adds", R"({"a":1})", R"({"b":2})", R"({"a":1,"b":2})"},
        {"replaces in place", R"({"a":1,"b":2})", R"({"a":{"x":[1]}})", R"({"a":{"x":[1]},"b":2})"},
        {"null removes", R"({"a":1,"b":2})", R"({"a":null,"c":null})", R"({"b":2})"},
        {"goes deep", R"({"p":{"t":{"x":1,"y":2}}})", R"({"p":{"t":{"x":null,"z":3}}})",
         R"({"p":{"t":{"y":2,"z":3}}})"},
        {"an array is a value", R"({"a":[1,2,3]})", R"({"a":[4]})", R"({"a":[4]})"},
        {"an object replaces what is none", R"({"a":"x"})", R"({"a":{"b":1,"c":null}})",
         R"({"a":{"b":1}})"},
        {"no change, no byte", R"({"a":1,"b":{"c":0.5}})", R"({"b":{"c":0.5}})",
         R"({"a":1,"b":{"c":0.5}})"},
        {"a patch that is no object replaces all", R"({"a":1})", R"([7])", R"([7])"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mergePatch(c.original, c.patch), c.expected);
    }
    EXPECT_EQ(mergePatch("{}", "{"), std::nullopt);
    EXPECT_EQ(mergePatch("", "{}"), std::nullopt);
}

TEST(SeedRecords, makesWhatIsMissingAndKeepsWhatIsThere)
{
    const auto store = makeMemoryRecordStore();
    seedRecords(*store, R"({"cloudAuthToken": "t", "devices": [{"id": "{ABC}", "name": "x"}]})", 3);
    ASSERT_EQ(
        store->ids(RecordKind::device),
        (std::vector<std::string>{"{ABC}", defaultDeviceId(0), defaultDeviceId(1)}));
    EXPECT_EQ(store->find(RecordKind::device, "{ABC}"), R"({"id":"{ABC}","name":"x"})");
    EXPECT_EQ(readIdentity(*store).cloudAuthToken, "t");
    EXPECT_FALSE(readIdentity(*store).cloudSystemId.empty());

    // The next start, with the same file: patched records stay, the identity is taken anew.
    store->put(RecordKind::device, "{ABC}", R"({"id":"{ABC}","name":"patched"})");
    seedRecords(*store, R"({"cloudSystemId": "", "devices": [{"id": "abc", "name": "x"}]})", 1);
    EXPECT_EQ(store->ids(RecordKind::device).size(), 3u);
    EXPECT_EQ(store->find(RecordKind::device, "{ABC}"), R"({"id":"{ABC}","name":"patched"})");
    EXPECT_EQ(readIdentity(*store).cloudAuthToken, "t");
    EXPECT_EQ(readIdentity(*store).cloudSystemId, "");
}

TEST(SeedRecords, keepsPasswordsOutOfWhatOthersRead)
{
    const auto store = makeMemoryRecordStore();
    const std::string whole = "rtsp://admin:s3cret@10.0.0.9/1";
    seedRecords(*store, R"({"devices": [{"id": "a", "url": ")" + whole + R"("}]})", 1);
    EXPECT_EQ(store->find(RecordKind::device, "a"), R"({"id":"a","url":"rtsp://***@10.0.0.9/1"})");
    EXPECT_EQ(addressOf(*store, "a"), whole);
    seedRecords(*store, {}, 1); // the next start
    EXPECT_EQ(addressOf(*store, "a"), whole);

    store->put(RecordKind::device, "a", R"({"id":"a","url":"rtsp://10.0.0.10/1"})");
    EXPECT_EQ(addressOf(*store, "a"), "rtsp://10.0.0.10/1");
}

TEST(ShownAddress, hasStarsForWhatIsSecret)
{
    const struct
    {
        std::string address;
        std::string shown;
    } kCases[] = {
        {"", ""},
        {"/videos/a@b.mp4", "/videos/a@b.mp4"},
        {"rtsp://camera:554/1", "rtsp://camera:554/1"},
        {"rtsp://admin:a@b/c@camera/1", "rtsp://***@camera/1"},
        {"http://camera/v?user=x&Password=y&size=2;pwd=z#p",
         "http://camera/v?user=x&Password=***&size=2;pwd=***#p"},
        {"http://u:p@camera/?authToken=t", "http://***@camera/?authToken=***"},
        {"http://camera/?" + std::string(1'000'000, '&'),
         "http://camera/?" + std::string(1'000'000, '&')},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(shownAddress(c.address), c.shown);
}

TEST(SeedRecords, refusesWhatIsOfNoUse)
{
    for (const char* text : {"{", "[]", R"({"devices": [{"name": "no id"}]})"})
    {
        SCOPED_TRACE(text);
        EXPECT_THROW(seedRecords(*makeMemoryRecordStore(), text, 1), std::runtime_error);
    }
}

} // namespace tavo::devkit
