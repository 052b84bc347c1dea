#pragma once

namespace cloud {

// How the last remote-configuration fetch ended.
enum class RemoteConfigFetchStatus { noFetchYet, success, failure, throttled };

} // namespace cloud
