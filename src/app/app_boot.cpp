#include "app_boot.h"

#include "app/config/brand.h"

namespace zadi::app {

bool AppBoot::remoteConfigAvailable() const { return !Brand::centralHost().isEmpty(); }

void AppBoot::start()
{
    if (!booting_)
        return;
    booting_ = false;
    emit changed();
}

} // namespace zadi::app
