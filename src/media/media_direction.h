#pragma once
// Which way a call's media flows, from this side's point of view.

namespace zadi::media {

enum class MediaDirection { SendRecv, SendOnly, RecvOnly, Inactive };

} // namespace zadi::media
