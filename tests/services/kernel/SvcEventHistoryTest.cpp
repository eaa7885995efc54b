// The history of supervisor calls, full and bounded.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/services/kernel/NativeA32DmrSvcEventHistory.h"

namespace {

using WexorNativeGame::NativeA32DmrSvcEvent;
using WexorNativeGame::detail::NativeA32DmrSvcEventHistory;

// The defaults describe a call that belongs to neither the file-system ring nor the IPC ring, so
// it is kept just as a recent event or as the latest of its thread. Tests use the detail as a
// serial number to recognise events.
NativeA32DmrSvcEvent Event(std::uint32_t thread, std::uint32_t detail, std::string name = "GetSystemTick",
                           std::uint32_t immediate = 0x28) {
    NativeA32DmrSvcEvent event;
    event.immediate = immediate;
    event.thread_id = thread;
    event.detail = detail;
    event.name = std::move(name);
    return event;
}

// Reduces a history to its serial numbers, so that one comparison checks content, order and
// duplicates.
std::vector<std::uint32_t> Details(const std::vector<NativeA32DmrSvcEvent>& events) {
    std::vector<std::uint32_t> details;
    for (const NativeA32DmrSvcEvent& event : events) {
        details.push_back(event.detail);
    }
    return details;
}

// Both ends are included, so Range(9, 40) has 32 values. If first is greater than last the result
// is empty.
std::vector<std::uint32_t> Range(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> values;
    for (std::uint32_t v = first; v <= last; ++v) {
        values.push_back(v);
    }
    return values;
}

// The first constructor argument selects full retention and the second switches on the counting of
// IPC names.
TEST(SvcEventHistoryTest, FullRetentionKeepsEveryEventInOrder) {
    NativeA32DmrSvcEventHistory history(true, false, 4);
    for (std::uint32_t i = 1; i <= 1000; ++i) {
        history.push_back(Event(i % 3, i));
    }
    EXPECT_TRUE(history.RetainsFullHistory());
    EXPECT_EQ(history.TotalEventCount(), 1000u);
    EXPECT_EQ(Details(history.Events()), Range(1, 1000));
    ASSERT_NE(history.LatestEvent(), nullptr);
    EXPECT_EQ(history.LatestEvent()->detail, 1000u);
}

// Without full retention the total still counts every push, while the list holds the last 32
// events plus the newest event of a thread that has dropped out of them.
TEST(SvcEventHistoryTest, BoundedHistoryKeepsTheLastThirtyTwoAndEachThreadsLatest) {
    NativeA32DmrSvcEventHistory one_thread(false, false, 4);
    EXPECT_EQ(one_thread.LatestEvent(), nullptr);
    EXPECT_TRUE(one_thread.Events().empty());
    for (std::uint32_t i = 1; i <= 40; ++i) {
        one_thread.push_back(Event(0, i));
    }
    EXPECT_EQ(one_thread.TotalEventCount(), 40u);
    // 40 pushed - 32 kept = 8 dropped, so the list starts at 9.
    EXPECT_EQ(Details(one_thread.Events()), Range(9, 40));
    EXPECT_EQ(one_thread.LatestEvent()->detail, 40u);

    // Thread 1's only call survives 40 calls of thread 2; thread 5000's latest too.
    NativeA32DmrSvcEventHistory threads(false, false, 4);
    threads.push_back(Event(1, 1000));
    threads.push_back(Event(5000, 2000));
    threads.push_back(Event(5000, 2001));
    for (std::uint32_t i = 1; i <= 40; ++i) {
        threads.push_back(Event(2, i));
    }
    // Saved events come first, in the order they were pushed. Detail 2000 is missing because 2001
    // replaced it as the latest event of thread 5000.
    std::vector<std::uint32_t> expected = {1000, 2001};
    const std::vector<std::uint32_t> tail = Range(9, 40);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Details(threads.Events()), expected);
    // A thread's newer event replaces its saved one.
    threads.push_back(Event(1, 1001));
    // The new event pushes 9 out of the recent ring, which now holds 10 to 40 and 1001. Thread 1
    // no longer needs its saved 1000, so just 2001 stands in front: 1 + 32 = 33.
    EXPECT_EQ(Details(threads.Events()).front(), 2001u);
    EXPECT_EQ(Details(threads.Events()).back(), 1001u);
    EXPECT_EQ(threads.Events().size(), 33u);
}

TEST(SvcEventHistoryTest, SummaryRingsKeepFileSystemAndIpcEventsLonger) {
    NativeA32DmrSvcEventHistory history(false, true, 0);
    history.push_back(Event(0, 1, "SendSyncRequest:fs:USER:OpenArchive", 0x32));
    history.push_back(Event(0, 2, "SendSyncRequest:gsp::Gpu:FlushDataCache", 0x32));
    history.push_back(Event(0, 3, "SendSyncRequest:file:romfs:Read", 0x32));
    history.push_back(Event(0, 4, "SendSyncRequest:hid:USER:GetIPCHandles", 0x32));
    history.push_back(Event(0, 5, "CloseHandle:file:savedata", 0x23));
    // Forty filler events push the five named ones out of the recent ring, which ends up with 108
    // to 139. An early event that is still listed must come from one of the summary rings.
    for (std::uint32_t i = 100; i < 140; ++i) {
        history.push_back(Event(0, i));
    }
    // fs:USER (both rings), romfs Read (file-system ring only), hid (IPC ring), the savedata call
    // (file-system ring), each once; the GSP flush only lived in the recent ring.
    const std::vector<std::uint32_t> details = Details(history.Events());
    std::vector<std::uint32_t> expected = {1, 3, 4, 5};
    const std::vector<std::uint32_t> tail = Range(108, 139);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(details, expected);

    EXPECT_TRUE(NativeA32DmrSvcEventHistory::IsFilesystemSummaryEvent(Event(0, 0, "x:file:savedata", 0x23)));
    // The name would fit, but call number 0x33 instead of 0x32 keeps it out of the IPC ring.
    EXPECT_FALSE(NativeA32DmrSvcEventHistory::IsIpcSummaryEvent(Event(0, 0, "SendSyncRequest:fs:USER", 0x33)));
    EXPECT_FALSE(
        NativeA32DmrSvcEventHistory::IsIpcSummaryEvent(Event(0, 0, "SendSyncRequest:gsp::Gpu:FlushDataCache", 0x32)));

    // Counting does not depend on the rings: the flush has left the event list but keeps its
    // count. The CloseHandle call is no IPC request and gets no entry.
    const auto& counts = history.IpcNameCounts();
    EXPECT_EQ(counts.size(), 4u);
    EXPECT_EQ(counts.at("SendSyncRequest:gsp::Gpu:FlushDataCache"), 1u);
    EXPECT_EQ(counts.count("CloseHandle:file:savedata"), 0u);
}

TEST(SvcEventHistoryTest, RingsWrapAtTheirSizes) {
    NativeA32DmrSvcEventHistory history(false, false, 0);
    for (std::uint32_t i = 1; i <= 300; ++i) {
        // Both names belong to the IPC ring. The even events also enter the file-system ring, and
        // the merged list must still show them once.
        history.push_back(
            Event(0, i, i % 2 == 0 ? "SendSyncRequest:fs:USER:Read" : "SendSyncRequest:APT:U:Glance", 0x32));
    }
    // 64 file-system events (even details 174..300), 128 IPC events (173..300), 32 recent: the IPC ring
    // covers them all.
    EXPECT_EQ(Details(history.Events()), Range(173, 300));
}

TEST(SvcEventHistoryTest, NameCountsNeedTheSwitchAndTheMergedListIsCached) {
    NativeA32DmrSvcEventHistory history(false, false, 2000);
    history.push_back(Event(0, 1, "SendSyncRequest:srv:", 0x32));
    EXPECT_TRUE(history.IpcNameCounts().empty());
    // Events() hands out one merged list that is reused until the next push. Comparing both the
    // vector and its data pointer shows that a second read does not rebuild it.
    const std::vector<NativeA32DmrSvcEvent>* first = &history.Events();
    const NativeA32DmrSvcEvent* data = first->data();
    EXPECT_EQ(&history.Events(), first);
    EXPECT_EQ(history.Events().data(), data);
    // A push must make the cached list out of date, or the size below would still be 1.
    history.push_back(Event(0, 2));
    EXPECT_EQ(history.Events().size(), 2u);
}

}  // namespace
