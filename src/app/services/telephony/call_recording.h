#pragma once
// Recording the current call on the user's request: where the files go (the user's music
// folder, in a folder of the program's own), what each is called, and the recorder the program
// hands the telephony service (media::CallRecorder::start; tests give their own).

#include "media/recording.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace zadi::media {
class MediaSession;
}

namespace zadi::app {

// Starts recording `media` into the new file `path`; null, with the reason in `error`, when it
// cannot.
using CallRecorderFactory = std::function<std::unique_ptr<media::Recording>(
    media::MediaSession& media, const std::string& path, std::string& error)>;

// "<music folder>/Quorvix Zadi", or under the documents folder, then the home folder, when the
// desktop names no music folder.
QString defaultRecordingsFolder();
// A new file's path in `folder` for a call with `number` that began `when`:
// "2027-01-03 22-50-07 202.ogg"; characters of the number other than ASCII letters, digits,
// "+" and "-" become "_", and " (2)", " (3)"... keep an existing file as it is.
QString recordingPath(const QString& folder, const QDateTime& when, const QString& number);

} // namespace zadi::app
