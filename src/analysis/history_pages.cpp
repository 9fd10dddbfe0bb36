// The history page and stored dashboards. The page's buttons work only inside the window (they
// call the host); opened in a browser it still lists what is remembered.

#include "analysis/history_pages.h"

#include <map>

#include "analysis/output.h"
#include "dashboard/report_changes.h"
#include "report_kit/report_ui.h"

namespace suiheng::analysis {

namespace rk = report_kit;

// Gives nullopt when the entry is missing or its stored figures do not parse back into a snapshot.
std::optional<std::string> write_stored_dashboard(history::Store& store, long long id, const std::string& out_dir) {
    std::optional<history::Entry> entry = store.get(id);
    if (!entry) {
        return std::nullopt;
    }
    std::optional<dashboard::changes::Snapshot> now = dashboard::changes::from_json(entry->figures);
    if (!now) {
        return std::nullopt;
    }
    std::vector<dashboard::changes::Snapshot> all;
    // Unlike changes_tab, nothing is skipped here, so the chosen entry itself is among the
    // company's snapshots; unparseable ones are dropped.
    for (const history::Entry& e : store.company_entries(entry->company_key)) {
        if (std::optional<dashboard::changes::Snapshot> s = dashboard::changes::from_json(e.figures)) {
            all.push_back(std::move(*s));
        }
    }
    std::string html = dashboard::changes::stored_page(*now, all, entry->company, entry->imported_at);
    // The file name combines the company's file-name form and the period, so a second write for
    // the same company and period produces the same name.
    return write_page(out_dir, "穗衡_存档_" + company_for_file(entry->company) + "_" + now->period + ".html", html);
}

std::string history_page(const std::vector<history::Entry>& entries, const std::string& notice) {
    std::string body = rk::title("历史记录", "（每次导入后自动记在本机：公司、期间、文件名和指纹、看板数字；不存文件内容）");
    // The notice is escaped before it goes into the markup.
    if (!notice.empty()) {
        body += "<div class=\"alert warn\"><b>注意</b>" + rk::esc(notice) + "</div>";
    }
    body += "<div class=\"hist-bar\"><button type=\"button\" class=\"hist-btn\" data-act=\"home\">← 返回首页</button>"
            "<span class=\"mini\" id=\"histMsg\"></span></div>";
    // With no entries the loop below adds nothing, and no closing tags are written.
    if (entries.empty()) {
        body += rk::note("还没有导入记录。导入一次账本后，这里会按公司和月份列出，下个月再导入时看板会多出「变化」一页。");
    }
    // Entries come grouped by company key, newest period first.
    std::string current;
    for (const history::Entry& e : entries) {
        // Grouping assumes entries with the same key arrive next to each other; a key that
        // reappears later opens a second card.
        if (e.company_key != current) {
            // Closes the previous company's table and card before a new one opens.
            if (!current.empty()) {
                body += "</tbody></table></div>";
            }
            current = e.company_key;
            body += "<div class=\"card hist-co\"><div class=\"hist-head\"><b>" + rk::esc(e.company) +
                    "</b><button type=\"button\" class=\"hist-btn danger\" data-act=\"forget_company\" data-key=\"" +
                    rk::esc(e.company_key) + "\" data-name=\"" + rk::esc(e.company) +
                    "\">忘掉这家公司</button></div><table class=\"hist\"><thead><tr><th>期间</th><th>导入时间</th>"
                    "<th>文件</th><th></th></tr></thead><tbody>";
        }
        std::string files;
        // File names are escaped and joined with "、"; an entry without files shows "—".
        for (const history::FileFact& f : e.files) {
            files += (files.empty() ? "" : "、") + rk::esc(f.name);
        }
        // data-id comes from a number and needs no escaping; data-name is escaped because it holds
        // the company name and period.
        body += "<tr><td>" + rk::esc(e.period) + "</td><td>" + rk::esc(e.imported_at) + "</td><td class=\"hist-files\">" +
                (files.empty() ? "—" : files) + "</td><td class=\"hist-acts\"><button type=\"button\" class=\"hist-btn\" "
                "data-act=\"open\" data-id=\"" + std::to_string(e.id) + "\">打开看板</button><button type=\"button\" "
                "class=\"hist-btn danger\" data-act=\"forget\" data-id=\"" + std::to_string(e.id) + "\" data-name=\"" +
                rk::esc(e.company + " " + e.period) + "\">忘掉这次导入</button></td></tr>";
    }
    // Closes the last card the loop left open.
    if (!current.empty()) {
        body += "</tbody></table></div>";
    }
    // Clicks are routed by data-act: home and open call the host at once, while forget and
    // forget_company first fill the confirm box and hold the call in pending until 确定忘掉. Without
    // window.deskhost.api every call only shows a message, and a reply with ok === false shows its
    // msg.
    body += R"(<div class="hist-confirm" id="histConfirm" hidden><div class="card"><div id="histAsk"></div>
<div class="hist-bar"><button type="button" class="hist-btn danger" id="histYes">确定忘掉</button>
<button type="button" class="hist-btn" id="histNo">取消</button></div></div></div>
<style>
.hist-bar{display:flex;gap:10px;align-items:center;margin:8px 0 14px}
.hist-btn{font:inherit;font-size:13px;padding:6px 12px;border-radius:8px;border:1px solid var(--line);
 background:var(--card);color:var(--ink);cursor:pointer}
.hist-btn.danger{color:var(--bad)}
.hist-head{display:flex;justify-content:space-between;align-items:center;margin-bottom:8px;gap:10px}
.hist-head b{overflow-wrap:anywhere}
table.hist{width:100%;border-collapse:collapse;font-size:13px}
table.hist td,table.hist th{padding:6px 8px;border-bottom:1px solid var(--line);text-align:left}
.hist-files{overflow-wrap:anywhere;max-width:420px}
.hist-acts{white-space:nowrap;text-align:right}
.hist-acts .hist-btn{margin-left:6px}
.hist-confirm{position:fixed;inset:0;background:rgba(0,0,0,.35);display:flex;align-items:center;justify-content:center}
.hist-confirm[hidden]{display:none}
.hist-confirm .card{max-width:420px}
</style>
<script>
(function(){
  function api(){var d=window.deskhost;return d&&d.api?d.api:null}
  var msg=document.getElementById('histMsg');
  var box=document.getElementById('histConfirm');
  var pending=null;
  function call(name,args){
    var a=api();
    if(!a||typeof a[name]!=='function'){msg.textContent='请在穗衡窗口中使用这些按钮';return}
    msg.textContent='处理中…';
    a[name].apply(a,args).then(function(r){
      if(r&&r.ok===false){msg.textContent=r.msg||'操作失败'}else{msg.textContent=''}
    },function(){msg.textContent='操作失败'});
  }
  document.addEventListener('click',function(ev){
    var b=ev.target.closest('[data-act]');
    if(!b)return;
    var act=b.getAttribute('data-act');
    if(act==='home'){call('go_home',[]);return}
    if(act==='open'){call('history_open',[Number(b.getAttribute('data-id'))]);return}
    var name=b.getAttribute('data-name')||'';
    document.getElementById('histAsk').textContent=(act==='forget'?'忘掉这次导入：':'忘掉这家公司的全部导入记录：')+
      name+'？忘掉后不能恢复（原始文件不受影响）。';
    pending=act==='forget'?['history_forget',[Number(b.getAttribute('data-id'))]]
                         :['history_forget_company',[b.getAttribute('data-key')]];
    box.hidden=false;
  });
  document.getElementById('histNo').addEventListener('click',function(){box.hidden=true;pending=null});
  document.getElementById('histYes').addEventListener('click',function(){
    box.hidden=true;if(pending){call(pending[0],pending[1]);pending=null}
  });
})();
</script>)";
    // The history list is wrapped in a full page with its title.
    return rk::page("本机历史记录 · 只存数字，不存文件", body);
}

}  // namespace suiheng::analysis
