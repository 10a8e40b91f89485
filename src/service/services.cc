#include "service/services.h"

namespace velk {
namespace {

// In this order: each takes those made before it.
const AccountService account_instance{};
const NodeService node_instance{};
// Never freed: the render task may still be drawing while the process exits.
Downloader& downloader_instance = *new Downloader(account_instance);
const CatalogueService catalogue_instance(account_instance, downloader_instance);

}  // namespace

const AccountService& account_service = account_instance;
const CatalogueService& catalogue_service = catalogue_instance;
const NodeService& node_service = node_instance;

}  // namespace velk
