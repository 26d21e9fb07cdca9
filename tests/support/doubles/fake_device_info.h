#pragma once
// Device information with fixed answers, for tests; the two failure switches make the device
// part (computer and system) or the package part (application version) throw.

#include "platform/device_info.h"

namespace zadi::platform {

class FakeDeviceInfo final : public DeviceInfo {
public:
    QString computerName() const override { return device(computer); }
    QString operatingSystemName() const override { return device(osName); }
    QString operatingSystemDisplayVersion() const override { return device(osVersion); }
    QString applicationVersion() const override {
        if (packageFails)
            throw DeviceInfoError("package information unavailable (test)");
        return appVersion;
    }
    QString platform() const override { return platformName; }

    QString computer = QStringLiteral("RECEPCAO-01");
    QString osName = QStringLiteral("Debian GNU/Linux");
    QString osVersion = QStringLiteral("12 (bookworm)");
    QString appVersion = QStringLiteral("0.1");
    QString platformName = QStringLiteral("linux");
    bool deviceFails = false;
    bool packageFails = false;

private:
    QString device(const QString& value) const {
        if (deviceFails)
            throw DeviceInfoError("device information unavailable (test)");
        return value;
    }
};

} // namespace zadi::platform
