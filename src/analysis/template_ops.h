#pragma once
// What the window and the command line do with templates: list, delete, export, import, save a
// correction, open the correction page. Each takes and returns plain records; the host converts.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "templates/templates.h"

namespace suiheng::analysis {

// Saves the correction of sheet `c.sheet` of the workbook `file` as a template in the store and
// returns it. Throws templates::TemplateError with a plain message (sheet missing, correction not
// fitting the sheet, store not writable).
templates::Template save_correction(const std::string& file, templates::Correction c);

// {ok, items: [{id, type, file, sheet, saved, fields}], warning}
nlohmann::json templates_list_record();
// args: [id] -> {ok} or {ok: false, err}
nlohmann::json templates_delete_record(const nlohmann::json& args);
// Writes every template into `path` as one file -> {ok, count, path} or {ok: false, err}.
nlohmann::json templates_export_record(const std::string& path);
// Merges the templates of the file `path` into the store -> {ok, added, replaced, skipped: [...],
// msg} or {ok: false, err}.
nlohmann::json templates_import_record(const std::string& path);
// args: [{file, sheet, type, header_row, fields: {field: column}}] -> {ok, id} or {ok: false, err}
nlohmann::json templates_save_record(const nlohmann::json& args);

// Writes the correction page for sheet `sheet` of workbook `file` into the temporary report folder
// and returns its path; `paths` are the files analysed again after a save (`file` when empty).
// Throws templates::TemplateError when the workbook cannot be read.
std::string write_correction_page(const std::string& file, const std::string& sheet,
                                  const std::vector<std::string>& paths);

}  // namespace suiheng::analysis
