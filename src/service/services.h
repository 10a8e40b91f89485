// The service objects of the run: each made once, at start-up, lives for the
// whole run and is never replaced.
#pragma once

#include "service/account_service.h"
#include "service/catalogue_service.h"
#include "service/downloader.h"
#include "service/node_service.h"

namespace velk {

extern const AccountService& account_service;
extern const CatalogueService& catalogue_service;
extern const NodeService& node_service;

}  // namespace velk
