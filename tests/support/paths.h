// The request paths velk sends to the peers, named once for every test.
#pragma once

namespace velk::test {

// The local management service.
inline constexpr const char* kEndpointPath = "/api/v1/trellane/endpoint";
inline constexpr const char* kAccountPath = "/api/v1/trellane/account";
inline constexpr const char* kRenamePath = "/api/v1/trellane/rename";
inline constexpr const char* kNodeRegisterPath = "/api/v1/node/register";
inline constexpr const char* kNodeRemovePath = "/api/v1/node/remove";
inline constexpr const char* kNodeReconnectPath = "/api/v1/node/reconnect";
inline constexpr const char* kNodeRefreshEnablePath = "/api/v1/node/refresh-enable";
inline constexpr const char* kNodeListPath = "/api/v1/node/list";

// The authentication endpoint.
inline constexpr const char* kLoginPath = "/api/v1/user/login";

// The model endpoint.
inline constexpr const char* kModelListPath = "/api/v1/model/front-end/list";
inline constexpr const char* kDownloadUrlPath = "/api/v1/performance-reference/download";
// The model file that a download URL names.
inline constexpr const char* kModelFilePath = "/files/yolo_trellane_v6l.bin";

}  // namespace velk::test
