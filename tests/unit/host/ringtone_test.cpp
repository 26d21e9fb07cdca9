// The packaged ringtone, where the host finds it, and the level meter's scale.

#include "host/mic_meter.h"
#include "host/ringtone_path.h"
#include "pulse_daemon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

using zadi::test::tonePower;

namespace {

// The header fields a test compares, and the samples in host byte order. It stays all zero and
// empty when the header is refused.
struct Wav {
    int format = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<std::int16_t> samples;
};

// Reads a canonical 44-byte-header PCM WAV file.
Wav readWav(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    Wav wav;
    // The fixed offsets below hold only for this layout, with "data" at byte 36. A file with
    // another chunk in between would shift them, so it is reported as a failure instead of being
    // misread.
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 8) != "WAVEfmt " ||
        bytes.mid(36, 4) != "data") {
        ADD_FAILURE() << "not a canonical WAV file";
        return wav;
    }
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    wav.format = qFromLittleEndian<quint16>(data + 20);
    wav.channels = qFromLittleEndian<quint16>(data + 22);
    wav.rate = static_cast<int>(qFromLittleEndian<quint32>(data + 24));
    wav.bits = qFromLittleEndian<quint16>(data + 34);
    const auto dataBytes = qFromLittleEndian<quint32>(data + 40);
    // The 44 header bytes and the declared data must make up the whole file, so a cut or padded
    // file shows here.
    EXPECT_EQ(dataBytes + 44, static_cast<quint32>(bytes.size()));
    wav.samples.resize(dataBytes / 2);
    for (std::size_t i = 0; i < wav.samples.size(); ++i) {
        wav.samples[i] = qFromLittleEndian<qint16>(data + 44 + 2 * i);
    }
    return wav;
}

} // namespace

TEST(Ringtone, IsALoopableTwoToneChimeIn48kHz16BitPcm) {
    const Wav wav = readWav(zadi::host::ringtonePath());
    EXPECT_EQ(wav.format, 1);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.rate, 48000);
    EXPECT_EQ(wav.bits, 16);
    // Two seconds of one channel. This is an ASSERT because the slices below index into the
    // samples by fixed positions.
    ASSERT_EQ(wav.samples.size(), 2u * 48000u);

    // Starts and ends on silence, so the loop joins without a click; never clips.
    EXPECT_LT(std::abs(wav.samples.front()), 64);
    // On a scale that ends at 32767, 64 is about 0.2 percent, too small a step to hear at the
    // join.
    EXPECT_LT(std::abs(wav.samples.back()), 64);
    const auto [low, high] = std::minmax_element(wav.samples.begin(), wav.samples.end());
    EXPECT_GT(*low, -32767);
    EXPECT_LT(*high, 32767);

    // The two notes dominate their own quarter seconds; the second half of the loop is silent.
    const auto quarter = [&](int index) {
        // At 48000 samples a second, 12000 are a quarter second: quarter(1) covers samples 12000
        // to 23999.
        return std::vector<std::int16_t>(wav.samples.begin() + index * 12000,
                                         wav.samples.begin() + (index + 1) * 12000);
    };
    // Power at both pitches is taken from the same slice, so the ratio does not depend on how loud
    // the file is. The RMS check below catches a file that is nearly silent.
    EXPECT_GT(tonePower(quarter(0), 880, 48000), 10 * tonePower(quarter(0), 660, 48000));
    EXPECT_GT(tonePower(quarter(1), 660, 48000), 10 * tonePower(quarter(1), 880, 48000));
    EXPECT_GT(zadi::test::rms(quarter(0)), 0.05);
    EXPECT_EQ(
        zadi::test::rms(std::vector<std::int16_t>(wav.samples.begin() + 48000, wav.samples.end())),
        0.0);
}

TEST(RingtonePath, PrefersTheDataFolderBesideTheExecutableThenTheSharedDataFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bin = root.filePath(QStringLiteral("bin"));
    const QString local = bin + QStringLiteral("/data/assets/ringtone.wav");
    const QString shared = root.filePath(QStringLiteral("share/quorvix-zadi/assets/ringtone.wav"));
    // QFile does not create missing folders, so they are made first. The ASSERT returns from this
    // lambda only, which is why the lambda gives no value.
    const auto touch = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    QDir().mkpath(bin);

    // Nothing installed: the local path still comes back (absolute), so a player reports it.
    EXPECT_EQ(zadi::host::ringtonePathFor(bin), local);
    // The shared file has to appear before the local one: once the local file exists it wins, and
    // the fallback could no longer be seen.
    touch(shared);
    EXPECT_EQ(zadi::host::ringtonePathFor(bin), shared);
    touch(local);
    EXPECT_EQ(zadi::host::ringtonePathFor(bin), local);
}

TEST(MeterLevel, MapsASixtyDecibelWindowOntoTheMeter) {
    // The scale is (dB + 60) / 60, held between 0 and 1: -45 gives 15 / 60 = 0.25, and 6 is held
    // at 1. NaN needs its own case because it compares false with any bound, so a plain clamp
    // would pass it on to the meter.
    const std::pair<double, double> cases[] = {
        {-700.0, 0.0}, {-INFINITY, 0.0}, {NAN, 0.0},    {-90.0, 0.0}, {-60.0, 0.0},
        {-45.0, 0.25}, {-30.0, 0.5},     {-15.0, 0.75}, {0.0, 1.0},   {6.0, 1.0},
    };
    for (const auto& [db, expected] : cases) {
        EXPECT_DOUBLE_EQ(zadi::host::meterLevel(db), expected) << db << " dBFS";
    }
}
