#include <gtest/gtest.h>

#include "common/shown_address.h"
#include "records/record_store.h"
#include "records/records.h"

namespace tavo::devkit
{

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

} // namespace tavo::devkit
