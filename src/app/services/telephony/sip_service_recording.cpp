/*
 * Starts and stops the recording of the call on the screen. A set recording_ marks a recording as
 * running, and recordingFile_ holds its path until the recorder has finished.
 */
#include "app/services/telephony/sip_service_private.h"

#include "platform/debug_log.h"

#include <QDir>

namespace zadi::app {

namespace text = sip_service_text;

bool SipService::canRecord() const {
    return deps_.recorder && current_ && current_->isConnected() && current_->phone()->media();
}

void SipService::toggleRecording() {
    if (recording_) {
        stopRecording();
        return;
    }
    if (!canRecord())
        return;
    const QString folder =
        deps_.recordingsFolder.isEmpty() ? defaultRecordingsFolder() : deps_.recordingsFolder;
    if (!QDir().mkpath(folder)) {
        emit notice(text::recordingFailed + folder);
        return;
    }
    const QString path =
        recordingPath(folder, dateTimeOf(deps_.clock->now()), current_->remoteNumber());
    std::string error;
    // On failure recording_ stays empty, so the next toggle tries to start again instead of
    // stopping.
    recording_ = deps_.recorder(*current_->phone()->media(), path.toStdString(), error);
    if (!recording_) {
        const QString reason = QString::fromStdString(error);
        platform::debugLog(QStringLiteral("gravação: ") + reason);
        emit notice(text::recordingFailed + reason);
        return;
    }
    recordingFile_ = path;
    emit recordingChanged();
}

// Without a running recording this returns silently, with no signal.
void SipService::stopRecording() {
    if (!recording_)
        return;
    // recordedFile_ takes the path once finish() succeeds; otherwise it keeps its earlier value.
    if (recording_->finish())
        recordedFile_ = recordingFile_;
    recording_.reset();
    recordingFile_.clear();
    emit recordingChanged();
}

} // namespace zadi::app
