// The catalogue records: one page of models with their builds. The client
// only decodes them; every field must still be of the right kind, read or not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace velk {

struct ModelDomain {
  std::int64_t Id = 0;
  std::string Name;
  std::string NameZh;
  static constexpr auto kFields = std::tuple{json::field("id", &ModelDomain::Id), json::field("name", &ModelDomain::Name),
                                             json::field("name_zh", &ModelDomain::NameZh)};
};

// One build of a model, listed with its performance reference.
struct PerformanceReferenceInfo {
  std::int64_t BackendId = 0;
  std::string BackendName;
  std::int64_t DeviceId = 0;
  std::string DeviceName;
  std::optional<std::int64_t> DownloadCount;
  std::int64_t ModelId = 0;
  std::int64_t PerformanceReferenceId = 0;
  std::int64_t PrecisionId = 0;
  std::string PrecisionName;
  std::int64_t SocId = 0;
  std::string SocName;
  std::optional<std::int64_t> ViewCount;
  static constexpr auto kFields = std::tuple{
      json::field("backend_id", &PerformanceReferenceInfo::BackendId),
      json::field("backend_name", &PerformanceReferenceInfo::BackendName),
      json::field("device_id", &PerformanceReferenceInfo::DeviceId),
      json::field("device_name", &PerformanceReferenceInfo::DeviceName),
      json::field("download_count", &PerformanceReferenceInfo::DownloadCount),
      json::field("model_id", &PerformanceReferenceInfo::ModelId),
      json::field("performance_reference_id", &PerformanceReferenceInfo::PerformanceReferenceId),
      json::field("precision_id", &PerformanceReferenceInfo::PrecisionId),
      json::field("precision_name", &PerformanceReferenceInfo::PrecisionName),
      json::field("soc_id", &PerformanceReferenceInfo::SocId),
      json::field("soc_name", &PerformanceReferenceInfo::SocName),
      json::field("view_count", &PerformanceReferenceInfo::ViewCount),
  };
};

struct ModelInfo {
  std::int64_t Id = 0;
  std::string ModelName;
  std::string ModelNameZh;
  std::vector<ModelDomain> ModelDomains;
  std::int64_t ModelTypeSubclassId = 0;
  std::string ModelTypeSubclassName;
  std::string ModelTypeSubclassNameZh;
  std::int64_t ModelTypeId = 0;
  std::string ModelTypeName;
  std::string ModelTypeNameZh;
  std::string Description;
  std::string DescriptionZh;
  bool Developing = false;
  std::string UpdateTime;
  std::vector<velk::PerformanceReferenceInfo> PerformanceReferenceInfo;
  bool IsLlm = false;
  static constexpr auto kFields = std::tuple{
      json::field("id", &ModelInfo::Id),
      json::field("model_name", &ModelInfo::ModelName),
      json::field("model_name_zh", &ModelInfo::ModelNameZh),
      json::field("model_domains", &ModelInfo::ModelDomains),
      json::field("model_type_subclass_id", &ModelInfo::ModelTypeSubclassId),
      json::field("model_type_subclass_name", &ModelInfo::ModelTypeSubclassName),
      json::field("model_type_subclass_name_zh", &ModelInfo::ModelTypeSubclassNameZh),
      json::field("model_type_id", &ModelInfo::ModelTypeId),
      json::field("model_type_name", &ModelInfo::ModelTypeName),
      json::field("model_type_name_zh", &ModelInfo::ModelTypeNameZh),
      json::field("description", &ModelInfo::Description),
      json::field("description_zh", &ModelInfo::DescriptionZh),
      json::field("developing", &ModelInfo::Developing),
      json::field("update_time", &ModelInfo::UpdateTime),
      json::field("performance_reference_info", &ModelInfo::PerformanceReferenceInfo),
      json::field("is_llm", &ModelInfo::IsLlm),
  };
};

// One page of the catalogue; only Models is ever read.
struct ModelPage {
  std::int64_t Pages = 0;
  std::int64_t Total = 0;
  std::vector<ModelInfo> Models;
  static constexpr auto kFields = std::tuple{json::field("pages", &ModelPage::Pages),
                                             json::field("total", &ModelPage::Total),
                                             json::field("models", &ModelPage::Models)};
};

}  // namespace velk
