// Recording the current call on request: a new file in the recordings folder named after the
// call, the indicator while it runs, the file in the call's history entry, and a refusal told.

#include "sip_service_fixture.h"

#include <QTemporaryDir>

namespace zadi::app::test {
namespace {

// A recorder that writes nothing: it keeps what it was asked and finishes as told.
struct FakeRecorder {
    // Holds its owner by reference, so the count of finishes outlives the recording itself.
    // `completes` is read when finish() runs, so a test may change it before the recording starts
    // or while it runs.
    struct Recording final : media::Recording {
        explicit Recording(FakeRecorder& owner)
            : owner(owner) {}
        bool finish() override {
            ++owner.finished;
            return owner.completes;
        }
        FakeRecorder& owner;
    };
    // The returned function captures this recorder by address, so the recorder has to outlive the
    // service that was given it. The base TearDown() destroys the service before the fixture's
    // members go.
    CallRecorderFactory factory() {
        return [this](media::MediaSession& media, const std::string& path,
                      std::string& error) -> std::unique_ptr<media::Recording> {
            // The request is noted before the refusal is looked at, so `recorded` and `paths` also
            // list attempts that were refused.
            recorded.push_back(&media);
            paths << QString::fromStdString(path);
            // A refusal is a null recording with its reason in `error`; the service puts that
            // reason in the notice it shows.
            if (!refusal.isEmpty()) {
                error = refusal.toStdString();
                return nullptr;
            }
            return std::make_unique<Recording>(*this);
        };
    }
    std::vector<media::MediaSession*> recorded;
    QStringList paths;
    QString refusal;
    bool completes = true;
    int finished = 0;
};

class RecordingTest : public SipServiceTest {
protected:
    void SetUp() override {
        SipServiceTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        recorder = fake.factory();
        // Two folder levels that do not exist yet, one with accented letters: the service has to
        // create both before it can record there.
        recordingsFolder = folder.path() + "/gravações/novas";
        // The base SetUp() has already made a service without a recorder. make() copies the
        // recorder and the folder as they stand, so both are set first and the service is made
        // again.
        make();
        line = &registeredLine();
        call = incoming("rec-1", "Maria", "203");
        // Set before the call is reported, so that the service finds this session on the call; the
        // first test checks that the recorder got this same address.
        call->mediaSession = &media;
        line->reportCall(call, CallState::CallInitiation);
    }
    QTemporaryDir folder;
    FakeRecorder fake;
    FakeMedia media;
    FakeLine* line = nullptr;
    std::shared_ptr<FakeCall> call;
};

TEST_F(RecordingTest, TheAnsweredCallIsRecordedIntoANewFileNamedInItsHistoryEntry) {
    EXPECT_FALSE(service->canRecord()) << "nothing to record before the call is answered";
    // While the call still rings, a toggle has to be ignored without even asking the recorder for
    // a file.
    service->toggleRecording();
    EXPECT_TRUE(fake.paths.isEmpty());

    line->reportCall(call, CallState::Confirmed);
    ASSERT_TRUE(service->canRecord());
    service->toggleRecording();
    ASSERT_TRUE(service->isRecording());
    ASSERT_EQ(fake.recorded, std::vector<media::MediaSession*>{&media});
    const QString path = fake.paths.front();
    EXPECT_TRUE(path.startsWith(recordingsFolder + "/")) << path.toStdString();
    EXPECT_TRUE(path.endsWith(" 203.ogg")) << path.toStdString();
    EXPECT_TRUE(QDir(recordingsFolder).exists()) << "the folder is made on the way";

    // No second toggle here: the end of the call alone finishes the recording, once, and the path
    // goes into the history entry.
    line->reportCall(call, CallState::Ended);
    EXPECT_FALSE(service->isRecording());
    EXPECT_EQ(fake.finished, 1);
    ASSERT_EQ(service->history().size(), 1);
    EXPECT_EQ(service->history().front().recording, path);
    EXPECT_EQ(service->historyList().front().toMap().value("recording").toString(), path);
}

TEST_F(RecordingTest, ARefusedOrIncompleteRecordingIsToldAndNamesNoFile) {
    line->reportCall(call, CallState::Confirmed);
    // The factory reads `refusal` at each request, so it can change between toggles without making
    // the service again.
    fake.refusal = "disco cheio";
    service->toggleRecording();
    EXPECT_FALSE(service->isRecording());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.front(), "Não foi possível gravar: disco cheio");

    fake.refusal.clear();
    fake.completes = false;
    // The first toggle starts a recording and the second stops it. finish() then answers false, so
    // the history entry must not point at a file that is not whole.
    service->toggleRecording();
    service->toggleRecording();
    EXPECT_FALSE(service->isRecording());
    line->reportCall(call, CallState::Ended);
    ASSERT_EQ(service->history().size(), 1);
    EXPECT_EQ(service->history().front().recording, "");
}

// `number` is the remote number as it arrives, and `file` the name expected for it at the fixed
// moment the test uses.
struct FileNameCase {
    const char* what;
    const char* number;
    const char* file;
};

class RecordingFileNames : public ::testing::TestWithParam<FileNameCase> {};

// The first call shows the plain name. Once that file exists, the same moment and number must give
// a different name: "2027-01-03 22-50-07 203.ogg" becomes "2027-01-03 22-50-07 203 (2).ogg".
TEST_P(RecordingFileNames, AreSafeAndNeverTakeAnExistingFile) {
    QTemporaryDir dir;
    const QDateTime when(QDate(2027, 1, 3), QTime(22, 50, 7));
    const QString expected = dir.path() + "/" + QString::fromUtf8(GetParam().file);
    EXPECT_EQ(recordingPath(dir.path(), when, QString::fromUtf8(GetParam().number)), expected);
    // The temporary QFile closes at the end of the statement and leaves an empty file behind; that
    // it exists is enough to make the name taken.
    QFile(expected).open(QIODevice::WriteOnly);
    EXPECT_EQ(recordingPath(dir.path(), when, QString::fromUtf8(GetParam().number)),
              QString(expected).replace(".ogg", " (2).ogg"));
}

// A plus sign stays, while dots, slashes, '#' and '?' in the number each become an underscore:
// "../a/b#c?d" gives "___a_b_c_d", which cannot climb out of the folder. An empty number also
// drops the space before it.
INSTANTIATE_TEST_SUITE_P(
    Numbers, RecordingFileNames,
    ::testing::Values(FileNameCase{"extension", "203", "2027-01-03 22-50-07 203.ogg"},
                      FileNameCase{"international", "+5511999", "2027-01-03 22-50-07 +5511999.ogg"},
                      FileNameCase{"pathAndUrlCharacters", "../a/b#c?d",
                                   "2027-01-03 22-50-07 ___a_b_c_d.ogg"},
                      FileNameCase{"none", "", "2027-01-03 22-50-07.ogg"}));

} // namespace
} // namespace zadi::app::test
