#include "doubles/memory_preferences.h"
#include "platform/settings_preferences.h"
#include "printing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <limits>

using namespace zadi::platform;

namespace {

const QString kKey = QStringLiteral("some_key");

// What each getter answers for one key.
struct ReadBack {
    // An empty optional means the getter gave no answer, which is different from an empty text or
    // an empty list.
    std::optional<QString> text;
    std::optional<bool> boolean;
    std::optional<double> real;
    std::optional<QStringList> list;
    // Compares all members, so an expected value also pins the getters that must stay silent.
    // Reals are compared exactly, without a tolerance.
    bool operator==(const ReadBack&) const = default;
};

// The braces fill ReadBack by position, so the calls must keep the order of its members.
ReadBack readBack(const Preferences& prefs) {
    return {prefs.getString(kKey), prefs.getBool(kKey), prefs.getDouble(kKey),
            prefs.getStringList(kKey)};
}

// Seventeen significant digits tell any two different doubles apart. List items are joined with
// '|', so a comma inside an item is not mistaken for a separator.
std::string describe(const ReadBack& r) {
    auto opt = [](const auto& v, auto show) { return v ? show(*v) : std::string("absent"); };
    return "text=" + opt(r.text, [](const QString& s) { return s.toStdString(); }) +
           " bool=" + opt(r.boolean, [](bool b) { return std::string(b ? "true" : "false"); }) +
           " real=" +
           opt(r.real, [](double d) { return QString::number(d, 'g', 17).toStdString(); }) +
           " list=" + opt(r.list, [](const QStringList& l) { return l.join('|').toStdString(); });
}

// The write is kept as a function on the Preferences interface, so one case can run against either
// store.
struct KindCase {
    const char* name;
    std::function<void(Preferences&)> write;
    ReadBack expected;
};

QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

// The text answer is filled in here from the value; callers pass only what other getters should
// add. "201", for example, also answers as the real 201.0.
KindCase text(const char* name, const char* value, ReadBack expected = {}) {
    const QString v = QString::fromUtf8(value);
    expected.text = v;
    return {name, [v](Preferences& p) { p.setString(kKey, v); }, expected};
}

// In the file store a real also answers as text, in the shortest form that reads back to the same
// double: 0.1 gives "0.1" and 75.0 gives "75".
KindCase real(const char* name, double value) {
    return {name,
            [value](Preferences& p) { p.setDouble(kKey, value); },
            {QString::number(value, 'g', QLocale::FloatingPointShortest), {}, value, {}}};
}

// A list must answer as a list only, even when it is empty or its single item looks like a plain
// text or number.
KindCase strings(const char* name, QStringList value) {
    return {name, [value](Preferences& p) { p.setStringList(kKey, value); }, {{}, {}, {}, value}};
}

// GoogleTest finds this overload by the argument's type and uses it to show the parameter by name.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

const KindCase kKindCases[] = {
    text("EmptyText", ""),
    text("PlainText", "[{\"id\":\"acme_0_201\"}]"),
    text("TextWithCommaLooksLikeList", "a, b"),
    text("TextStartingWithAt", "@Invalid()"),
    text("UnicodeQuotesAndNewline", "ação ☎ \"x\"\nsegunda linha"),
    text("TextLikeJsonList", "[\"201\"]"),
    text("TextThatReadsAsNumber", "201", {{}, {}, 201.0, {}}),
    {"BoolTrue", [](Preferences& p) { p.setBool(kKey, true); }, {"true", true, {}, {}}},
    {"BoolFalse", [](Preferences& p) { p.setBool(kKey, false); }, {"false", false, {}, {}}},
    real("RealTenth", 0.1),
    real("RealThird", 1.0 / 3.0),
    real("RealTiny", -1e-300),
    real("RealHuge", 1.7976931348623157e308),
    real("RealWhole", 75.0),
    real("RealZero", 0.0),
    strings("EmptyList", {}),
    strings("ListOfOneEmptyText", list({""})),
    strings("ListOfOne", list({"201"})),
    strings("ListWithCommasAndUnicode", list({"201", "a, b", "ç\"☎\"", ""})),
};

// Names a parameterised case after the `name` member of its parameter.
struct {
    template <typename Info> std::string operator()(const Info& testInfo) const {
        // GoogleTest needs these names to be unique and made of letters and digits, so a new case
        // name must have no spaces or punctuation.
        return testInfo.param.name;
    }
} caseName;

class TempFolder : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

class SettingsKinds : public TempFolder, public ::testing::WithParamInterface<KindCase> {};

TEST_P(SettingsKinds, ValuesKeepTheirKindThroughTheFile) {
    SettingsPreferences writer(path("prefs.ini"));
    GetParam().write(writer);
    EXPECT_EQ(readBack(writer), GetParam().expected) << describe(readBack(writer));

    // A store opened on a copy of the file parses it afresh: this is what the next start sees.
    ASSERT_TRUE(QFile::copy(path("prefs.ini"), path("copy.ini")));
    // The writer is still open and was not asked to flush, so the copy holds the value only if the
    // setter put it on disk before returning.
    const SettingsPreferences reader(path("copy.ini"));
    EXPECT_TRUE(reader.contains(kKey));
    EXPECT_EQ(readBack(reader), GetParam().expected) << describe(readBack(reader));
}

TEST_P(SettingsKinds, MemoryStoreAnswersTheSameKind) {
    MemoryPreferences prefs;
    GetParam().write(prefs);
    const ReadBack got = readBack(prefs);
    const ReadBack& want = GetParam().expected;
    // The memory store knows kinds exactly: only the getter of the written kind answers.
    const int answers = got.text.has_value() + got.boolean.has_value() + got.real.has_value() +
                        got.list.has_value();
    EXPECT_EQ(answers, 1) << describe(got);
    // The whole ReadBack cannot be compared here: for RealTenth the expected value also has the
    // text "0.1", which only the file store gives. A list answer to a text case fails because
    // want.list is absent.
    if (got.list) {
        EXPECT_EQ(got.list, want.list);
    } else if (got.boolean) {
        EXPECT_EQ(got.boolean, want.boolean);
    } else if (got.real) {
        EXPECT_EQ(got.real, want.real);
    } else {
        EXPECT_EQ(got.text, want.text);
    }
}

// One table feeds both TEST_P bodies above, so a case added to kKindCases has to hold for the file
// store and the memory store.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsKinds, ::testing::ValuesIn(kKindCases), caseName);

TEST_F(TempFolder, OverwritingChangesKindAndRemoveForgetsTheKey) {
    SettingsPreferences prefs(path("prefs.ini"));
    prefs.setStringList(kKey, list({"201", "202"}));
    // The second write changes the kind under the same key; the list must not remain readable
    // beside the new text.
    prefs.setString(kKey, QStringLiteral("agora texto"));
    EXPECT_EQ(prefs.getStringList(kKey), std::nullopt);
    EXPECT_EQ(prefs.getString(kKey), QStringLiteral("agora texto"));

    prefs.remove(kKey);
    // Removing a key that does not exist must pass quietly, without an exception.
    prefs.remove(QStringLiteral("never_written"));
    EXPECT_FALSE(prefs.contains(kKey));
    // A second store on the same path checks that the removal reached the file; an empty ReadBack
    // means no getter answers.
    EXPECT_EQ(readBack(SettingsPreferences(path("prefs.ini"))), ReadBack{});
}

TEST_F(TempFolder, HandWrittenIniValuesAreReadTolerantly) {
    QFile file(path("prefs.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nblf_exts=201, 202\npref_dnd=TRUE\npref_vol=0,5\n");
    // QFile buffers its writes, so the file has to be closed before the store reads it.
    file.close();
    const SettingsPreferences prefs(path("prefs.ini"));
    // A bare comma makes a list and the blank after it is dropped, so the text getter has no
    // answer. "TRUE" in capitals is no boolean, and "0,5" with a decimal comma is no real.
    EXPECT_EQ(prefs.getStringList(QStringLiteral("blf_exts")), list({"201", "202"}));
    EXPECT_EQ(prefs.getString(QStringLiteral("blf_exts")), std::nullopt);
    EXPECT_EQ(prefs.getBool(QStringLiteral("pref_dnd")), std::nullopt);
    EXPECT_EQ(prefs.getDouble(QStringLiteral("pref_vol")), std::nullopt);
}

// Makes the disk refuse to grow any file past `bytes` while it lives, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // Growing a file past the limit raises SIGXFSZ, which by default ends the process.
        // Ignored, it leaves the write to fail with an error; this must be in place before the
        // limit drops.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse: the old limit returns before the signal gets its old
    // handler back.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(TempFolder, WriteRefusedByAFullDiskKeepsTheStoredValue) {
    SettingsPreferences prefs(path("prefs.ini"));
    prefs.setString(kKey, QStringLiteral("old"));
    prefs.setBool(QStringLiteral("pref_dnd"), true);
    const QString big(20000, QLatin1Char('x'));
    {
        // The small file fits into 4096 bytes, while 20000 characters, or 2000 items of 5
        // characters, do not. The block ends before the later write and copy, which need the
        // normal limit.
        const FileSizeLimit fullDisk(4096);
        EXPECT_THROW(prefs.setString(kKey, big), PreferencesError);
        EXPECT_THROW(
            prefs.setStringList(QStringLiteral("blf_exts"), QStringList(2000, big.left(5))),
            PreferencesError);
    }
    // Compared inside EXPECT_TRUE, a failure prints the short message and not a text of 20000
    // characters.
    EXPECT_TRUE(prefs.getString(kKey) == QStringLiteral("old")) << "refused value kept";
    EXPECT_FALSE(prefs.contains(QStringLiteral("blf_exts")));

    // The next successful write must not carry the refused values to disk either.
    prefs.setBool(QStringLiteral("pref_dnd"), false);
    ASSERT_TRUE(QFile::copy(path("prefs.ini"), path("copy.ini")));
    const SettingsPreferences nextRun(path("copy.ini"));
    EXPECT_TRUE(nextRun.getString(kKey) == QStringLiteral("old")) << "refused value on disk";
    EXPECT_FALSE(nextRun.contains(QStringLiteral("blf_exts")));
    EXPECT_EQ(nextRun.getBool(QStringLiteral("pref_dnd")), false);
}

struct BrokenPath {
    const char* name;
    std::function<QString(const QString& folder)> prepare; // returns the store's file path
};

void PrintTo(const BrokenPath& c, std::ostream* os) {
    *os << c.name;
}

class SettingsWriteFailure : public TempFolder, public ::testing::WithParamInterface<BrokenPath> {};

TEST_P(SettingsWriteFailure, FailedWriteThrowsAndStoresNothing) {
    const QString file = GetParam().prepare(dir.path());
    // Construction stands outside the try block: opening a store on an unusable path must not
    // throw, only the write may.
    SettingsPreferences prefs(file);
    const std::vector<std::function<void()>> writes = {
        [&] { prefs.setString(kKey, QStringLiteral("x")); },
        [&] { prefs.setBool(kKey, true); },
        [&] { prefs.setDouble(kKey, 0.5); },
        [&] { prefs.setStringList(kKey, list({"a"})); },
    };
    for (const auto& write : writes) {
        try {
            write();
            // ADD_FAILURE records the failure and goes on, so the checks below and the remaining
            // setters still run.
            ADD_FAILURE() << "write reported success";
        } catch (const PreferencesError& error) {
            // The message must name the file, so that a user or a log reader can tell which path
            // failed.
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(file)) << error.what();
        }
        // What was not written must not be answered from memory either.
        EXPECT_FALSE(prefs.contains(kKey));
        EXPECT_EQ(readBack(prefs), ReadBack{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SettingsWriteFailure,
    ::testing::Values(BrokenPath{"FileIsAFolder",
                                 [](const QString& folder) {
                                     // Makes prefs.ini itself a folder. Unlike missing
                                     // permissions, this also stops a process running as root.
                                     QDir(folder).mkpath(QStringLiteral("prefs.ini/inner"));
                                     return folder + QStringLiteral("/prefs.ini");
                                 }},
                      BrokenPath{"ParentIsAFile",
                                 [](const QString& folder) {
                                     QFile parent(folder + QStringLiteral("/parent"));
                                     // Opening for writing creates the empty file, and no path can
                                     // exist below a regular file.
                                     parent.open(QIODevice::WriteOnly);
                                     return folder + QStringLiteral("/parent/prefs.ini");
                                 }}),
    caseName);

TEST(SettingsPreferencesPath, PerUserFileUnderTheConfigFolder) {
    EXPECT_EQ(SettingsPreferences::defaultFilePath(),
              QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  QStringLiteral("/Quorvix/Zadi.ini"));
    // The default store is asked only for its path; the test writes nothing to the user's own
    // settings.
    EXPECT_EQ(SettingsPreferences().filePath(), SettingsPreferences::defaultFilePath());
}

TEST(MemoryPreferencesTest, FailingWritesThrowAndKeepTheOldValue) {
    MemoryPreferences prefs;
    prefs.setString(kKey, QStringLiteral("old"));
    prefs.failWrites = true;
    EXPECT_THROW(prefs.setString(kKey, QStringLiteral("new")), PreferencesError);
    EXPECT_THROW(prefs.remove(kKey), PreferencesError);
    EXPECT_EQ(prefs.getString(kKey), QStringLiteral("old"));
    // Only the first setString counts; the refused write and the refused remove leave the counter
    // at 1.
    EXPECT_EQ(prefs.writeCount, 1);
}

} // namespace
