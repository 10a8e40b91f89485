// The catalogue records: one page of models with their builds. The client
// only decodes them; every field must still be of the right kind, read or not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json/json.h"

namespace velk {

// A domain a model is filed under, decoded from each entry of a model's model_domains array.
struct ModelDomain {
  std::int64_t id = 0;
  std::string name;
  std::string name_zh;
  // The key-to-member table that the JSON decoding walks; each key here is the member's own name.
  static constexpr auto kFields =
      std::tuple{json::field("id", &ModelDomain::id), json::field("name", &ModelDomain::name),
                 json::field("name_zh", &ModelDomain::name_zh)};
};

// One build of a model, listed with its performance reference.
struct PerformanceReferenceInfo {
  std::int64_t backend_id = 0;
  std::string backend_name;
  std::int64_t device_id = 0;
  std::string device_name;
  // Held as std::optional, so no value is kept apart from a count of 0; view_count is the same.
  std::optional<std::int64_t> download_count;
  std::int64_t model_id = 0;
  std::int64_t performance_reference_id = 0;
  std::int64_t precision_id = 0;
  std::string precision_name;
  std::int64_t soc_id = 0;
  std::string soc_name;
  std::optional<std::int64_t> view_count;
  // All twelve members, in alphabetical key order, each key equal to its member's name; a member
  // left out of this table is not filled from the reply.
  static constexpr auto kFields = std::tuple{
      json::field("backend_id", &PerformanceReferenceInfo::backend_id),
      json::field("backend_name", &PerformanceReferenceInfo::backend_name),
      json::field("device_id", &PerformanceReferenceInfo::device_id),
      json::field("device_name", &PerformanceReferenceInfo::device_name),
      json::field("download_count", &PerformanceReferenceInfo::download_count),
      json::field("model_id", &PerformanceReferenceInfo::model_id),
      json::field("performance_reference_id", &PerformanceReferenceInfo::performance_reference_id),
      json::field("precision_id", &PerformanceReferenceInfo::precision_id),
      json::field("precision_name", &PerformanceReferenceInfo::precision_name),
      json::field("soc_id", &PerformanceReferenceInfo::soc_id),
      json::field("soc_name", &PerformanceReferenceInfo::soc_name),
      json::field("view_count", &PerformanceReferenceInfo::view_count),
  };
};

// One catalogue model with its names, type, domains and builds, decoded from an entry of a page's
// models array.
struct ModelInfo {
  std::int64_t id = 0;
  std::string model_name;
  std::string model_name_zh;
  // Each element is decoded as a ModelDomain record through that type's own field table.
  std::vector<ModelDomain> model_domains;
  std::int64_t model_type_subclass_id = 0;
  std::string model_type_subclass_name;
  std::string model_type_subclass_name_zh;
  std::int64_t model_type_id = 0;
  std::string model_type_name;
  std::string model_type_name_zh;
  std::string description;
  std::string description_zh;
  // A plain flag with a false default, not an optional like the counts; is_llm is the same.
  bool developing = false;
  // Kept as the text the reply carries; no date is parsed from it.
  std::string update_time;
  // Filled from the key performance_reference_info, not from a key of its own name: the field
  // table maps it.
  std::vector<velk::PerformanceReferenceInfo> performance_references;
  bool is_llm = false;
  // Sixteen entries, one per member, in member order; a new member needs its entry here too, with
  // the key the reply uses.
  static constexpr auto kFields = std::tuple{
      json::field("id", &ModelInfo::id),
      json::field("model_name", &ModelInfo::model_name),
      json::field("model_name_zh", &ModelInfo::model_name_zh),
      json::field("model_domains", &ModelInfo::model_domains),
      json::field("model_type_subclass_id", &ModelInfo::model_type_subclass_id),
      json::field("model_type_subclass_name", &ModelInfo::model_type_subclass_name),
      json::field("model_type_subclass_name_zh", &ModelInfo::model_type_subclass_name_zh),
      json::field("model_type_id", &ModelInfo::model_type_id),
      json::field("model_type_name", &ModelInfo::model_type_name),
      json::field("model_type_name_zh", &ModelInfo::model_type_name_zh),
      json::field("description", &ModelInfo::description),
      json::field("description_zh", &ModelInfo::description_zh),
      json::field("developing", &ModelInfo::developing),
      json::field("update_time", &ModelInfo::update_time),
      json::field("performance_reference_info", &ModelInfo::performance_references),
      json::field("is_llm", &ModelInfo::is_llm),
  };
};

// One page of the catalogue; only models is ever read.
struct ModelPage {
  // Paging totals, decoded and so checked for kind, though nothing reads them.
  std::int64_t pages = 0;
  std::int64_t total = 0;
  std::vector<ModelInfo> models;
  // A page is the reply object whose models array carries the ModelInfo entries; keys match the
  // member names.
  static constexpr auto kFields =
      std::tuple{json::field("pages", &ModelPage::pages), json::field("total", &ModelPage::total),
                 json::field("models", &ModelPage::models)};
};

}  // namespace velk
