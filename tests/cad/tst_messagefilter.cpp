/*
 * Checks the COM message filter through direct calls, with no rejected call from another process
 * needed. The first tests look at the values it returns; the last one follows registration, where
 * a filter remembers the one it replaced and puts it back when revoked. That test changes the
 * filter current for the thread, so its steps depend on their order.
 */
#include "cad/TMessageFilter.h"

#include <QtTest>

#include <limits>

using namespace ordanex::cad;

class TestMessageFilter : public QObject {
    Q_OBJECT

private slots:
    void retriesOnlyWhenToldToRetryLater_data()
    {
        QTest::addColumn<uint>("rejectType");
        QTest::addColumn<uint>("tickCount");
        QTest::addColumn<int>("result");
        // By the COM contract, a result of 100 or more means wait that many milliseconds and call
        // again, while -1 gives the call up. The elapsed ticks must not change the answer.
        QTest::newRow("retry later, at once") << 2u << 0u << 1000;
        QTest::newRow("retry later, after a minute") << 2u << 60000u << 1000;
        QTest::newRow("retry later, ticks wrapped") << 2u << std::numeric_limits<uint>::max() << 1000;
        QTest::newRow("rejected") << 1u << 0u << -1;
        QTest::newRow("unknown type") << 3u << 0u << -1;
    }
    void retriesOnlyWhenToldToRetryLater()
    {
        QFETCH(uint, rejectType);
        QFETCH(uint, tickCount);
        QFETCH(int, result);
        const auto filter = TMessageFilter::Create();
        QCOMPARE(filter->RetryRejectedCall(0, tickCount, rejectType), result);
    }

    void handlesCallsAndLeavesMessagesWaiting()
    {
        const auto filter = TMessageFilter::Create();
        QCOMPARE(filter->HandleInComingCall(0, 0, 0, nullptr), 0u);
        QCOMPARE(filter->MessagePending(0, 5000, 2), 1u);
        QVERIFY(!filter->FOldFilter);
    }

    void registersOverTheOldFilterAndPutsItBack()
    {
        const auto old = TMessageFilter::Create();
        registerMessageFilter(old);

        auto filter = TMessageFilter::Create();
        // A weak pointer observes the filter without keeping it alive itself.
        const std::weak_ptr<TMessageFilter> watch = filter;
        filter->RegisterFilter();
        QCOMPARE(currentMessageFilter(), MessageFilterPtr(filter));
        QCOMPARE(filter->FOldFilter, MessageFilterPtr(old));

        // The thread keeps it alive while registered, and only then.
        filter.reset();
        QVERIFY(!watch.expired());
        // The temporary from lock() keeps the filter alive while it revokes itself and goes at the
        // end of this statement, so the next line can expect it gone.
        watch.lock()->RevokeFilter();
        QVERIFY(watch.expired());
        QCOMPARE(currentMessageFilter(), MessageFilterPtr(old));

        // With none before, revoking leaves none.
        registerMessageFilter(nullptr);
        const auto only = TMessageFilter::Create();
        only->RegisterFilter();
        only->RevokeFilter();
        QVERIFY(!currentMessageFilter());
        QVERIFY(!only->FOldFilter);
    }
};

QTEST_GUILESS_MAIN(TestMessageFilter)
#include "tst_messagefilter.moc"
