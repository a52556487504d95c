// The keys that make a back-office posting stored once: written in the posting's transaction,
// refused a second time, and found again by a workstation whose commit went unanswered.
#include "DbError.h"
#include "PostingKey.h"
#include "TestDatabase.h"

#include <QUuid>
#include <chrono>
#include <thread>

namespace {

class PostingKeyTest : public DbTest {};

TEST_F(PostingKeyTest, AKeyIsStoredOnceAndFoundUnderItsKind)
{
    const QUuid key = QUuid::createUuid();
    exec(PostingKeys::Record(key, PostingKeys::Kind::Expense, 41));
    try {
        exec(PostingKeys::Record(key, PostingKeys::Kind::Expense, 42));
        ADD_FAILURE() << "a stored key was taken again";
    } catch (const DbError &e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("TB001"));
        EXPECT_EQ(e.message(), QStringLiteral("Este documento ja foi gravado (numero 41)."));
    }
    const struct {
        QUuid key;
        PostingKeys::Kind kind;
        PostingOutcome::State state;
        qint32 id;
    } cases[] = {
        {key, PostingKeys::Kind::Expense, PostingOutcome::State::Stored, 41},
        {key, PostingKeys::Kind::Proforma, PostingOutcome::State::Stored, 41}, // one key, one document
        {QUuid::createUuid(), PostingKeys::Kind::Transfer, PostingOutcome::State::Refused, 0},
        {QUuid::createUuid(), PostingKeys::Kind::Invoice, PostingOutcome::State::Refused, 0},
    };
    for (const auto &c : cases) {
        const PostingOutcome found = PostingKeys::LookUp(c.key, c.kind);
        EXPECT_EQ(found.state, c.state) << int(c.kind);
        EXPECT_EQ(found.documentId, c.id) << int(c.kind);
    }
}

TEST_F(PostingKeyTest, AKeyStillPostingIsWaitedForBeforeTheAnswer)
{
    // Another workstation holds the key in a posting whose commit is on its way.
    const QUuid key = QUuid::createUuid();
    auto other = std::make_unique<PgConnection>(adapter().connectionParams());
    other->exec("begin");
    other->exec(PostingKeys::Record(key, PostingKeys::Kind::Transfer, 7));
    std::thread committer([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        other->exec("commit");
    });
    const PostingOutcome found = PostingKeys::LookUp(key, PostingKeys::Kind::Transfer);
    committer.join();
    EXPECT_EQ(found.state, PostingOutcome::State::Stored);
    EXPECT_EQ(found.documentId, 7);
}

} // namespace
