// What the peers answer on the way to a download: the account the local
// service keeps, the catalogue the model endpoint lists.
#pragma once

#include <cstddef>
#include <string>

namespace velk::test {

// The stored record for user123 / word579, both fields encrypted with the
// machine's account key, as the local service hands it back.
std::string StoredAccount();

// The account key of a machine whose VELK_ACCOUNT_KEY is unset.
std::string BuiltInAccountKey();

// A catalogue of `model_name` with its one build (FP16, Qualcomm QCS8550,
// QNN2.23, reference 42), as the data of the model list reply.
std::string OneBuildCatalogue(const std::string& model_name);

// The data of the download-URL reply: the path of the model file on the
// built-in model endpoint, as a JSON text.
std::string FileUrlData();

// A file of `n` bytes that no compression shrinks, the same on every call.
std::string RandomBytes(std::size_t n);

}  // namespace velk::test
