#include "app/services/telephony/sip_service_private.h"

#include "platform/debug_log.h"

#include <QDir>

namespace zadi::app {

namespace text = sip_service_text;

bool SipService::canRecord() const {
    return deps_.recorder && s_.currentCall && s_.connectedAt && s_.currentCall->media();
}

void SipService::toggleRecording() {
    if (recording_) {
        stopRecording();
        emit changed();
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
    const QString path = recordingPath(folder, dateTimeOf(deps_.clock->now()), remoteNumber());
    std::string error;
    recording_ = deps_.recorder(*s_.currentCall->media(), path.toStdString(), error);
    if (!recording_) {
        const QString reason = QString::fromStdString(error);
        platform::debugLog(QStringLiteral("gravação: ") + reason);
        emit notice(text::recordingFailed + reason);
        return;
    }
    recordingFile_ = path;
    emit changed();
}

void SipService::stopRecording() {
    if (!recording_)
        return;
    if (recording_->finish())
        recordedFile_ = recordingFile_;
    recording_.reset();
    recordingFile_.clear();
}

} // namespace zadi::app
