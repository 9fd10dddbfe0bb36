// The recognition page and its correction form.

#include "analysis/recognition_page.h"

#include <algorithm>
#include <set>

#include "analysis/output.h"
#include "recognition/header.h"
#include "recognition/mapper.h"
#include "report_kit/report_ui.h"

namespace suiheng::analysis {

namespace {

using nlohmann::json;
using report_kit::esc;

// Caps both the headers and the samples sent to the form, and field mappings to columns at or past
// it are dropped.
constexpr std::size_t MAX_COLUMNS = 120;  // columns offered per header row
// At most this many sample texts per column.
constexpr std::size_t SAMPLES = 3;
// Each sample is cut to this many code points.
constexpr std::size_t SAMPLE_CHARS = 16;

// A few non-blank texts of column `col` below the header, each cut short.
json samples_of(const std::vector<Row>& rows, int data_start, std::size_t col) {
    json out = json::array();
    // Starts at data_start, with a negative value clamped to 0, and never reads past row 40.
    for (std::size_t r = static_cast<std::size_t>(std::max(data_start, 0)); r < rows.size() && r < 40u; ++r) {
        if (col >= rows[r].size() || rows[r][col].is_empty()) {
            continue;
        }
        const Cell& c = rows[r][col];
        // A date cell read as a date-time at midnight is shown as the date the owner typed.
        constexpr std::int64_t DAY = 86'400'000'000;
        // DAY is one day in microseconds, so a value of exactly 2 * DAY has no time part and is
        // shown through Cell::date(2) as a plain date.
        std::string t = c.kind() == CellKind::DateTime && c.datetime_micros() % DAY == 0
                            ? cell_text(Cell::date(static_cast<std::int32_t>(c.datetime_micros() / DAY)))
                            : std::string(recognition::trim_white(cell_text(c)));
        if (t.empty()) {
            continue;
        }
        out.push_back(first_chars(t, SAMPLE_CHARS));
        if (out.size() == SAMPLES) {
            break;
        }
    }
    return out;
}

// The header's rows as shown to the owner, 1-based. A one-row header that is a qualifier row under
// a non-qualifier row is widened one row up: header_row 3 with data_start 4 gives "第 3–4 行"
// instead of "第 4 行".
std::string span_of(const std::vector<Row>& rows, const templates::Layout& l) {
    int first = l.header_row;
    const int last = l.data_start - 1;
    const auto at = static_cast<std::size_t>(first);
    if (last == first && first >= 1 && recognition::_is_qual_row(rows[at]) && !recognition::_is_qual_row(rows[at - 1])) {
        first -= 1;
    }
    if (first == last) {
        return "第 " + std::to_string(last + 1) + " 行";
    }
    return "第 " + std::to_string(first + 1) + "–" + std::to_string(last + 1) + " 行";
}

// JSON text safe inside a script element: no "<" can close it.
std::string script_json(const json& j) {
    std::string text = j.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '<') {
            out += "\\u003c";
        } else {
            out += c;
        }
    }
    return out;
}

constexpr const char* FORM_STYLE = R"CSS(<style>
._form{margin-top:14px;border-top:1px dashed var(--line);padding-top:12px}
._form label{font-size:13px;font-weight:700;margin-right:6px}
._form select{font:inherit;padding:5px 8px;border:1px solid var(--line);border-radius:8px;background:var(--card);color:var(--ink);max-width:100%}
._form ._top{display:flex;flex-wrap:wrap;gap:14px;align-items:center;margin-bottom:10px}
._form ._row{display:grid;grid-template-columns:150px 1fr;gap:10px;align-items:start;padding:6px 0;border-bottom:1px solid var(--line)}
._form ._req{color:var(--bad);font-size:12px;margin-left:4px}
._form ._lack{font-size:12px;color:var(--warn);margin-top:3px}
._form ._save{margin-top:12px;border:0;background:#1d7a45;color:#fff;border-radius:8px;padding:9px 18px;font:inherit;font-weight:700;cursor:pointer}
._form ._save:disabled{opacity:.55;cursor:default}
._form ._msg{font-size:13px;margin-top:8px}
._form ._msg.bad{color:var(--bad)}
</style>)CSS";

// Client side of the form. It reads _tplData and builds one form per ._form box from
// D.sheets[data-i], keeping type, chosen header row and a map from field to column index. A new
// header row carries the map over by matching header text. A new type keeps the fields it shares
// and fills the rest from suggestions, which are translated from the auto row to the chosen row by
// header text. Save refuses missing required fields and one column given to two fields, then calls
// deskhost.api.templates_save with the file, sheet, map and D.paths.
constexpr const char* FORM_SCRIPT = R"JS(<script>
(function(){
var D=JSON.parse(document.getElementById('_tplData').textContent);
var T={};D.types.forEach(function(t){T[t.key]=t});
function api(){var d=window.deskhost;return d&&d.api?d.api:null}
function mk(tag,cls,text){var e=document.createElement(tag);if(cls){e.className=cls}if(text!==undefined){e.textContent=text}return e}
function colText(c,k){var s=c.samples[k]||[];return '第 '+(k+1)+' 列 · '+(c.headers[k]||'（空白）')+(s.length?'（如：'+s.join('、')+'）':'')}
function build(box,s){
  var st={type:s.type||'',pick:s.pick,map:{}};
  Object.keys(s.mapping||{}).forEach(function(f){st.map[f]=s.mapping[f]});
  function choice(){for(var i=0;i<s.choices.length;i++){if(s.choices[i].row===st.pick){return s.choices[i]}}return s.choices[0]}
  function carry(oldC,newC){
    var out={};
    Object.keys(st.map).forEach(function(f){var t=oldC.headers[st.map[f]];var k=newC.headers.indexOf(t);if(t&&k>=0){out[f]=k}});
    return out;
  }
  function suggest(type){
    var sug=(s.suggest&&s.suggest[type])||{},out={},c=choice(),base=s.choices.filter(function(x){return x.row===s.auto})[0];
    Object.keys(sug).forEach(function(f){
      if(!base){return}
      var k=c.headers.indexOf(base.headers[sug[f]]);if(k>=0){out[f]=k}
    });
    return out;
  }
  function render(){
    box.innerHTML='';
    var top=mk('div','_top');
    var l1=mk('label','','这张表是');var ts=mk('select','_type');
    ts.appendChild(new Option('请选择类型',''));
    D.types.forEach(function(t){ts.appendChild(new Option(t.key,t.key))});
    ts.value=st.type;
    ts.onchange=function(){
      var keep={},t=T[ts.value];
      if(t){t.fields.forEach(function(f){if(st.map[f.key]!==undefined){keep[f.key]=st.map[f.key]}})}
      var sug=suggest(ts.value);Object.keys(sug).forEach(function(f){if(keep[f]===undefined){keep[f]=sug[f]}});
      st.type=ts.value;st.map=keep;render();
    };
    var l2=mk('label','','表头在');var hs=mk('select','_hrow');
    s.choices.forEach(function(c){var h=c.headers.filter(function(x){return x}).slice(0,4).join(' / ');hs.appendChild(new Option(c.span+'：'+h,String(c.row)))});
    hs.value=String(st.pick);
    hs.onchange=function(){var o=choice();st.pick=parseInt(hs.value,10);st.map=carry(o,choice());render()};
    var a=mk('span');a.appendChild(l1);a.appendChild(ts);var b=mk('span');b.appendChild(l2);b.appendChild(hs);
    top.appendChild(a);top.appendChild(b);box.appendChild(top);
    var t=T[st.type];
    if(!t){box.appendChild(mk('div','note','先选这张表是什么，再指定每一项在哪一列。'));return}
    var c=choice();
    t.fields.forEach(function(f){
      var row=mk('div','_row');var name=mk('div','',f.label);
      if(f.required){name.appendChild(mk('span','_req','必填'))}
      var right=mk('div');var sel=mk('select','_col');sel.setAttribute('data-f',f.key);
      sel.appendChild(new Option(f.required?'请选择这一列':'（表里没有这一项）',''));
      for(var k=0;k<c.headers.length;k++){sel.appendChild(new Option(colText(c,k),String(k)))}
      sel.value=st.map[f.key]!==undefined?String(st.map[f.key]):'';
      sel.onchange=function(){if(this.value===''){delete st.map[this.getAttribute('data-f')]}else{st.map[this.getAttribute('data-f')]=parseInt(this.value,10)}render()};
      right.appendChild(sel);
      if(st.map[f.key]===undefined&&!f.required){right.appendChild(mk('div','_lack','不指定：'+f.lack))}
      row.appendChild(name);row.appendChild(right);box.appendChild(row);
    });
    var btn=mk('button','_save','保存并重新分析');btn.type='button';
    var msg=mk('div','_msg');
    var host=api();
    if(!host||typeof host.templates_save!=='function'){msg.textContent='在「穗衡」软件里打开本页才能保存。'}
    btn.onclick=function(){
      var missing=t.fields.filter(function(f){return f.required&&st.map[f.key]===undefined}).map(function(f){return f.label});
      if(missing.length){msg.className='_msg bad';msg.textContent='还没指定：'+missing.join('、');return}
      var seen={},dup='';
      Object.keys(st.map).forEach(function(f){var k=st.map[f];if(seen[k]){dup=c.headers[k]||('第 '+(k+1)+' 列')}seen[k]=1});
      if(dup){msg.className='_msg bad';msg.textContent='「'+dup+'」被指定给了两项，请改一下';return}
      var h=api();
      if(!h||typeof h.templates_save!=='function'){msg.className='_msg bad';msg.textContent='在「穗衡」软件里打开本页才能保存。';return}
      btn.disabled=true;msg.className='_msg';msg.textContent='正在保存并重新分析…';
      h.templates_save({file:s.file,sheet:s.sheet,type:st.type,header_row:st.pick,fields:st.map},D.paths).then(function(r){
        if(r&&r.ok){msg.textContent='✅ 已保存：以后同样的表都按这样识别。'+(r.msg||'')}
        else{msg.className='_msg bad';msg.textContent='⚠ '+((r&&r.err)||'没有保存')}
        btn.disabled=false;
      }).catch(function(e){msg.className='_msg bad';msg.textContent='⚠ 没有保存：'+((e&&e.message)||e);btn.disabled=false});
    };
    box.appendChild(btn);box.appendChild(msg);
  }
  render();
}
document.querySelectorAll('._form').forEach(function(box){build(box,D.sheets[parseInt(box.getAttribute('data-i'),10)])});
})();
</script>)JS";

}  // namespace

// An empty type asks for the field's general label, not one specific to a report type.
std::string field_display_name(const std::string& field) { return templates::field_label("", field); }

// For each schema, lists its fields with label, required flag and, for optional fields only, the
// text saying what goes missing without them. Required fields are moved first with a stable
// partition, so the schema's order holds within each group.
json type_choices() {
    json out = json::array();
    for (const recognition::Schema& s : recognition::SCHEMAS()) {
        std::vector<std::string> req = templates::required_fields(s.key);
        json fields = json::array();
        for (const recognition::FieldSpec& f : s.fields) {
            bool required = std::find(req.begin(), req.end(), f.name) != req.end();
            fields.push_back({{"key", f.name},
                              {"label", templates::field_label(s.key, f.name)},
                              {"required", required},
                              {"lack", required ? std::string() : templates::lack_text(s.key, f.name)}});
        }
        // Required fields first: the form reads top-down.
        std::stable_partition(fields.begin(), fields.end(), [](const json& f) { return f["required"].get<bool>(); });
        out.push_back({{"key", s.key}, {"fields", fields}});
    }
    return out;
}

json correction_data(const RecognitionSheet& sheet) {
    const SheetExplanation& e = sheet.explained;
    // Static, so a sheet with null rows yields an empty reference and no choices.
    static const std::vector<Row> NONE;
    const std::vector<Row>& rows = sheet.rows != nullptr ? *sheet.rows : NONE;
    // Only the first 40 rows are copied; layouts and samples are computed from these.
    std::vector<Row> head(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(rows.size(), 40)));

    json choices = json::array();
    // Keyed by data start and composed headers: two header rows that compose the same header are
    // offered only once.
    std::set<std::pair<int, std::vector<std::string>>> seen;
    const int limit = std::min<int>(templates::MAX_HEADER_ROW, static_cast<int>(rows.size()));
    for (int h = 0; h < limit; ++h) {
        templates::Layout l = templates::layout_at(head, h);
        if (!l.found() || !seen.insert({l.data_start, l.headers}).second) {
            // The same composed header reached from its other row is offered once.
            if (l.found() && h == e.header_pick) {
                for (json& c : choices) {
                    if (c["data_start"] == l.data_start && c["headers"] == json(l.headers)) {
                        c["row"] = h;
                    }
                }
            }
            continue;
        }
        json headers = json::array();
        json samples = json::array();
        for (std::size_t c = 0; c < l.headers.size() && c < MAX_COLUMNS; ++c) {
            headers.push_back(l.headers[c]);
            samples.push_back(samples_of(head, l.data_start, c));
        }
        choices.push_back({{"row", h},
                           {"data_start", l.data_start},
                           {"span", span_of(head, l)},
                           {"headers", headers},
                           {"samples", samples}});
    }

    // Suggested columns of every type at the automatically found header.
    json suggest = json::object();
    // Suggestions come from the first 20 rows. auto_row is the header row found there, and the
    // script maps suggested columns from that row's choice onto the chosen row by header text.
    std::vector<Row> first20(head.begin(), head.begin() + std::min<std::ptrdiff_t>(20, std::ssize(head)));
    const int auto_row = recognition::detect_header(first20);
    for (const recognition::Schema& s : recognition::SCHEMAS()) {
        recognition::MappingResult res = recognition::map_schema(first20, s);
        json m = json::object();
        for (const recognition::FieldMapping& f : res.mapping) {
            if (f.col < static_cast<int>(MAX_COLUMNS)) {
                m[f.field] = f.col;
            }
        }
        suggest[s.key] = m;
    }
    json mapping = json::object();
    for (const recognition::FieldMapping& f : e.fields) {
        if (f.col < static_cast<int>(MAX_COLUMNS)) {
            mapping[f.field] = f.col;
        }
    }
    // With no pick, the first choice is used; with no choices either, pick stays negative.
    int pick = e.header_pick;
    if (pick < 0 && !choices.empty()) {
        pick = choices.front()["row"].get<int>();
    }
    return {{"shown", e.shown},
            {"file", e.origin.file},
            {"sheet", e.origin.sheet},
            {"type", e.type ? *e.type : std::string()},
            {"pick", pick},
            {"auto", auto_row},
            {"choices", choices},
            {"suggest", suggest},
            {"mapping", mapping}};
}

std::string _recognition_page(const RecognitionView& view) {
    std::string body;
    body += FORM_STYLE;
    const bool any_type = std::any_of(view.sheets.begin(), view.sheets.end(),
                                      [](const RecognitionSheet& s) { return s.explained.type.has_value(); });
    body += "<div class=\"card\" style=\"margin-top:4px\"><div>";
    // The first matching case wins: a correction asked for, nothing read, a type found with no
    // report for it, nothing recognised.
    if (view.asked) {
        body += "在下面改正这张表的识别：选好类型、表头在哪一行、每一项在哪一列，然后点「保存并重新分析」。"
                "保存后，以后导入同样格式的表都照此识别。";
    } else if (view.sheets.empty()) {
        body += "这些文件里没有读到带内容的表。";
    } else if (any_type) {
        body += "认出了表的类型，但这类报告还出不来。下面是认出的内容；如果认错了，可以直接改正。";
    } else {
        body += "没能认出这是哪种报表。请在下面告诉穗衡：这张表是什么、每一项在哪一列，"
                "保存一次，以后同样格式的表就不用再问。";
    }
    body += "</div></div>";

    json data = {{"paths", view.paths}, {"types", type_choices()}, {"sheets", json::array()}};
    for (std::size_t i = 0; i < view.sheets.size(); ++i) {
        const RecognitionSheet& s = view.sheets[i];
        // With no focus only the first sheet opens; otherwise every sheet whose shown name equals
        // the focus opens.
        const bool open = view.focus.empty() ? i == 0 : s.explained.shown == view.focus;
        body += std::string("<details class=\"card _sheet\" style=\"margin-top:14px\"") + (open ? " open" : "") +
                "><summary style=\"cursor:pointer\"><b>" + esc(s.explained.shown) + "</b></summary>";
        body += sheet_explanation_html(s.explained, false);
        // Only sheets with a file and rows get a form, so data-i indexes data["sheets"], not
        // view.sheets, and it is taken before the push.
        if (!s.explained.origin.file.empty() && s.rows != nullptr) {
            body += "<div class=\"_form\" data-i=\"" + std::to_string(data["sheets"].size()) + "\"></div>";
            data["sheets"].push_back(correction_data(s));
        }
        body += "</details>";
    }
    // This non-executable element is read by id through FORM_SCRIPT, so it has to come before the
    // script.
    body += "<script type=\"application/json\" id=\"_tplData\">" + script_json(data) + "</script>";
    body += FORM_SCRIPT;
    // The label in the title is cut to 40 code points.
    return report_kit::page("识别结果 · " + first_chars(view.label, 40) + " · 本地识别", body);
}

}  // namespace suiheng::analysis
