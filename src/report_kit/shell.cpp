// The page shell around every report: palette, style sheet, header, footer, host bar and page script.
// A report page loads nothing else, so it can be sent on and opened in any browser.

#include "report_kit/report_ui.h"

namespace suiheng::report_kit {

namespace {

// Light-scheme colours are CSS custom properties on :root, and the prefers-color-scheme:dark block
// overrides only those variables, so every rule below switches palette without a second copy.
// Sections stay hidden until the script gives one the "on" class, and only a section that also has
// "fx" fades in. The first tab is never faded, which is why the painted-time frame already shows
// content. nav.hostnav starts at display:none; only the bridge poll in the script reveals it.
constexpr std::string_view STYLE = R"CSS(
:root{--bg:#eef1f6;--card:#fff;--ink:#1a2332;--sub:#5c6677;--line:#e3e8f0;--navy:#1f3864;--blue:#2e5496;
--good:#1e7b3c;--goodbg:#e6f4ea;--warn:#9a6700;--warnbg:#fff6e0;--bad:#b42323;--badbg:#fdeaea;--zebra:#f6f8fb;--onacc:#fff}
@media (prefers-color-scheme:dark){:root{--bg:#0f141c;--card:#1a2230;--ink:#e8edf5;--sub:#94a0b4;--line:#2a3547;
--navy:#24344f;--blue:#8fb0ea;--good:#5cc77f;--warn:#f0b429;--bad:#ff8080;--goodbg:#16301f;--warnbg:#33280a;
--badbg:#3a1414;--zebra:#212b3a;--onacc:#0f141c}}
*{margin:0;padding:0;box-sizing:border-box}
body{font-family:"Microsoft YaHei",system-ui,sans-serif;font-size:14px;line-height:1.5;background:var(--bg);color:var(--ink);overflow-wrap:anywhere}
.wrap{max-width:1280px;margin:0 auto;padding:0 16px 60px}
header{background:linear-gradient(120deg,#1f3864,#2e5496);color:#fff;padding:10px 0 8px}
header .wrap{padding-bottom:0}
h1{font-size:18px;font-weight:800;letter-spacing:.5px}
.hsub{font-size:12px;opacity:.85;margin-top:3px}
nav{position:sticky;top:0;z-index:20;background:var(--card);border-bottom:1px solid var(--line);box-shadow:0 2px 8px rgba(0,0,0,.04)}
nav .wrap{padding:0 16px}
.tab{padding:10px 14px;font-weight:600;color:var(--sub);border-bottom:3px solid transparent;white-space:nowrap;cursor:pointer}
.tab.on{color:var(--blue);border-bottom-color:var(--blue)}
.tab:hover{color:var(--ink)}
section{display:none;padding-top:20px}
section.on{display:block}
section.on.fx{animation:fadein .3s ease}
@keyframes fadein{from{opacity:0;transform:translateY(6px)}to{opacity:1;transform:none}}
.grid{display:grid;gap:14px}
.k5{grid-template-columns:repeat(5,1fr)}
.k4{grid-template-columns:repeat(4,1fr)}
.k3{grid-template-columns:repeat(3,1fr)}
.k2{grid-template-columns:repeat(2,1fr)}
@media (max-width:900px){.k5,.k4{grid-template-columns:repeat(2,1fr)}.k3,.k2{grid-template-columns:1fr}}
.card{background:var(--card);border:1px solid var(--line);border-radius:12px;padding:16px}
.kpi{text-align:center;padding:14px 8px}
.kpi .lab{font-size:12px;color:var(--sub);margin-bottom:6px}
.kpi .val{font-size:26px;font-weight:800;line-height:1.1}
.kpi .u{font-size:11px;color:var(--sub);margin-top:3px}
.t-blue{color:var(--blue)}
.t-good{color:var(--good)}
.t-warn{color:var(--warn)}
.t-bad{color:var(--bad)}
.t-ink{color:var(--ink)}
.ct{font-size:16px;font-weight:700;margin:22px 0 12px;display:flex;align-items:center;gap:8px}
.ct .bar{width:4px;height:18px;background:var(--blue);border-radius:2px}
.ct small{font-size:12px;font-weight:400;color:var(--sub)}
.alert{border-left:4px solid;border-radius:8px;padding:11px 14px;margin-bottom:9px;font-size:13px}
.alert b{display:inline-block;margin-right:6px}
.alert.bad{background:var(--badbg);border-color:var(--bad)}
.alert.bad b{color:var(--bad)}
.alert.warn{background:var(--warnbg);border-color:var(--warn)}
.alert.warn b{color:var(--warn)}
.alert.good{background:var(--goodbg);border-color:var(--good)}
.alert.good b{color:var(--good)}
table{width:100%;border-collapse:collapse;font-size:13px}
th{background:var(--navy);color:#fff;padding:9px 8px;text-align:right;font-weight:600;white-space:nowrap;cursor:pointer}
th:first-child{text-align:left}
th.na{cursor:default}
td{padding:7px 8px;text-align:right;border-bottom:1px solid var(--line)}
td:first-child{text-align:left}
tr:nth-child(even) td{background:var(--zebra)}
.tbl-wrap{overflow-x:auto;border-radius:10px;border:1px solid var(--line)}
.tbl-wrap th:first-child,.tbl-wrap td:first-child{padding-left:12px}
.num{font-variant-numeric:tabular-nums}
.neg{color:var(--bad);font-weight:600}
.badge{display:inline-block;padding:2px 9px;border-radius:20px;color:var(--onacc);font-size:12px;font-weight:600}
.b-bad{background:var(--bad)}
.b-warn{background:var(--warn)}
.b-good{background:var(--good)}
.rank{margin-top:2px}
.rrow{display:grid;grid-template-columns:150px 1fr 100px;align-items:center;gap:10px;padding:5px 0;font-size:13px}
@media (max-width:600px){.rrow{grid-template-columns:110px 1fr 82px}}
.rl{white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.rbar{height:16px;border-radius:4px;min-width:2px}
.rv{text-align:right;font-weight:600;font-variant-numeric:tabular-nums}
.split,.two{display:grid;grid-template-columns:1fr 1fr;gap:16px}
@media (max-width:820px){.split,.two{grid-template-columns:1fr}}
.mini,.note{font-size:12px;color:var(--sub);margin-top:8px;line-height:1.6}
.donut-wrap{display:flex;align-items:center;gap:20px;flex-wrap:wrap}
.leg{display:flex;flex-direction:column;gap:8px}
.leg>div{display:flex;align-items:center;gap:8px;font-size:13px}
.dot{width:12px;height:12px;border-radius:3px}
.stk{display:flex;height:20px;border-radius:4px;overflow:hidden;margin:3px 0}
.stk span{display:block}
.tag{font-size:11px;background:var(--line);padding:1px 7px;border-radius:10px;color:var(--sub);margin-left:6px}
.gauge{background:linear-gradient(var(--line),var(--line)) no-repeat 0 0/100% 14px;border-radius:7px}
.gauge span{display:block;height:14px;border-radius:7px;background:linear-gradient(90deg,#9a6700,#b42323)}
.gauge em{display:block;margin-top:6px;text-align:center;color:var(--ink);font-weight:700;font-style:normal;font-size:13px}
.foot{text-align:center;color:var(--sub);font-size:12px;margin-top:30px;padding-top:16px;border-top:1px solid var(--line)}
.navbtn{display:inline-block;padding:7px 14px;border-radius:8px;font-size:12.5px;font-weight:700;cursor:pointer;white-space:nowrap;border:1px solid var(--line);color:var(--ink);background:var(--card)}
.navbtn:hover{border-color:var(--blue);color:var(--blue)}
.navbtn.primary{background:#1d7a45;border-color:#1d7a45;color:#fff}
.navbtn.primary:hover{background:#166237;color:#fff}
nav.hostnav{display:none}
#_expdone{font-size:12px;color:var(--sub);align-self:center;max-width:360px;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}
)CSS";

// The script reaches the host only through window.deskhost.api. The bridge-ready event may fire
// before this script runs, so the bridge is found by polling instead of by listening.
constexpr std::string_view SCRIPT = R"JS(
var _XSEL=window._XSEL||'.tbl-wrap table,table.is-table';
function _api(){var d=window.deskhost;return d&&d.api?d.api:null}
function showTab(i){
  document.querySelectorAll('nav .tab').forEach(function(t,k){t.classList.toggle('on',k===i)});
  document.querySelectorAll('section').forEach(function(s,k){s.classList.toggle('on',k===i);s.classList.toggle('fx',k===i)});
  window.scrollTo(0,0);
}
// The first frame on screen, for the painted-time benchmark (the first tab is not faded in, so the
// frame already shows the content).
requestAnimationFrame(function(){requestAnimationFrame(function(){window.__suihPainted=performance.now()})});
function _goHome(){var a=_api();if(a&&typeof a.go_home==='function'){a.go_home()}}
(function(){
  var start=Date.now();
  var timer=setInterval(function(){
    var a=_api();
    if(a&&typeof a.go_home==='function'){
      clearInterval(timer);
      var nav=document.querySelector('nav.hostnav');if(nav){nav.style.display='block'}
      var acts=document.getElementById('_navacts');if(acts){acts.style.display='flex'}
      var exp=document.getElementById('_expbtn');
      if(exp&&!document.querySelector(_XSEL)){exp.style.display='none'}
      return;
    }
    if(Date.now()-start>=180000){clearInterval(timer)}
  },200);
})();
function _sortText(tr,i){var c=tr.cells[i];return c?c.innerText:''}
function _sortCmp(a,b){
  var x=parseFloat(a.replace(/[^\d.\-]/g,'')),y=parseFloat(b.replace(/[^\d.\-]/g,''));
  if(isNaN(x)||isNaN(y)){return a.localeCompare(b,'zh-CN')}
  return x<y?-1:(x>y?1:0);
}
document.querySelectorAll('.tbl-wrap table').forEach(function(tb){
  tb.querySelectorAll('th').forEach(function(th){
    if(th.classList.contains('na')){return}
    th.addEventListener('click',function(){
      var i=parseInt(th.getAttribute('data-i'),10)||0;
      var asc=th.dataset.asc!=='1';
      th.dataset.asc=asc?'1':'0';
      var body=tb.tBodies[0];
      if(!body){return}
      var rows=Array.prototype.slice.call(body.rows);
      rows.sort(function(p,q){var r=_sortCmp(_sortText(p,i),_sortText(q,i));return asc?r:-r});
      rows.forEach(function(r){body.appendChild(r)});
    });
  });
});
// A cell as the owner reads it: an input by its value, notes and tags under a name left out.
function _cellText(c){
  var inp=c.querySelector('input,select,textarea');
  if(inp){return String(inp.value).trim()}
  if(!c.querySelector('.cfnote,.is-note,.tag,.note,.cfp,.cfm')){return c.textContent.trim()}
  var k=c.cloneNode(true);
  k.querySelectorAll('.cfnote,.is-note,.tag,.note,.cfp,.cfm').forEach(function(e){e.remove()});
  return k.textContent.trim();
}
function _collectTables(){
  var out=[];
  var tabs=document.querySelectorAll('nav .tab');
  var secs=Array.prototype.slice.call(document.querySelectorAll('section'));
  document.querySelectorAll(_XSEL).forEach(function(tb,i){
    var tab='';
    var sec=tb.closest('section');
    if(sec){var k=secs.indexOf(sec);if(k>=0&&tabs[k]){tab=tabs[k].textContent.trim()}}
    var head=null;
    var el=tb.closest('.card')||tb.parentElement;
    while(el&&head===null){
      for(var p=el.previousElementSibling;p;p=p.previousElementSibling){
        if(p.classList.contains('ct')){head=p.textContent.trim();break}
      }
      el=el.parentElement;
    }
    var name=(tab?tab+'-':'')+(head!==null?head:'表'+(i+1));
    var headers=Array.prototype.map.call(tb.querySelectorAll('th'),function(th){return th.textContent.trim()});
    var body=tb.tBodies[0]||tb;
    var rows=[];
    Array.prototype.forEach.call(body.rows,function(tr){
      if(!tr.cells.length){return}
      if(tr.querySelector('th')&&!tr.querySelector('td')){return}
      rows.push(Array.prototype.map.call(tr.cells,_cellText));
    });
    if(rows.length){out.push({name:name,headers:headers,rows:rows})}
  });
  return out;
}
var _lastExport='';
function _openFolder(){var a=_api();if(a&&typeof a.open_folder==='function'&&_lastExport){
  a.open_folder(_lastExport).then(function(r){if(r&&!r.ok&&r.msg){alert(r.msg)}},function(){})}}
async function _exportXlsx(){
  var btns=['_expbtn'].map(function(id){return document.getElementById(id)}).filter(Boolean);
  var old=btns.map(function(b){return b.innerHTML});
  function restore(){btns.forEach(function(b,k){b.innerHTML=old[k]})}
  function say(t){btns.forEach(function(b){b.textContent=t})}
  var a=_api();
  if(!a||typeof a.export_excel!=='function'){alert('导出需要在「穗衡」软件里打开本页面。');return}
  var tables=_collectTables();
  if(!tables.length){alert('这个页面没有可导出的表格');return}
  say('导出中…');
  try{
    var r=await a.export_excel(tables);
    if(r&&r.ok){
      say('✅ 已导出 '+r.sheets+' 张表');setTimeout(restore,3500);
      var done=document.getElementById('_expdone');
      if(done&&r.path){
        _lastExport=r.path;
        done.textContent='';
        var t=document.createElement('span');t.textContent='已存到 '+r.path+' ';t.title=r.path;
        var b=document.createElement('span');b.className='navbtn';b.id='_openfolder';b.textContent='📂 打开文件夹';
        b.onclick=_openFolder;
        done.appendChild(t);done.parentNode.insertBefore(b,done.nextSibling);
        var prev=document.querySelectorAll('#_openfolder');if(prev.length>1){prev[1].remove()}
        done.style.display='inline';
      }
    }
    else if(r&&r.cancel){restore()}
    else{alert((r&&r.msg)||'导出失败');restore()}
  }catch(e){
    alert('导出失败：'+((e&&e.message)||e));
    restore();
  }
}
)JS";

}  // namespace

// The three ids are the contract with the page script. The bridge poll switches _navacts from
// display:none to flex once window.deskhost.api has go_home, and hides _expbtn when no table
// matches _XSEL. After an export, _expdone is filled with the saved path and an "open folder"
// button is inserted after it. with_host_bar also searches for the literal id="_navacts" to
// recognise a page that already carries these buttons, so the id text must stay exactly as
// written.
std::string _host_actions() {
    return "<div id=\"_navacts\" style=\"display:none;gap:8px;margin-left:auto;padding:6px 0 6px 12px;"
           "flex-shrink:0\"><span id=\"_expdone\" style=\"display:none\"></span>"
           "<span class=\"navbtn\" onclick=\"_goHome()\">← 返回首页 · 再导一次</span>"
           "<span class=\"navbtn primary\" id=\"_expbtn\" onclick=\"_exportXlsx()\">⬇ 导出 Excel</span></div>";
}

// Adds two things to a foreign page: a sticky nav.hostnav with its own minimal styles right after
// the opening body tag, and the kit script just before the closing body tag.
std::string with_host_bar(std::string_view html) {
    // The bar sits in the page flow at the top (sticky), so it never covers content; it stays hidden
    // unless the page runs inside the application. The colours fall back for pages without the
    // kit's palette.
    static const std::string BAR =
        "<style>nav.hostnav{display:none;position:sticky;top:0;z-index:20;background:var(--card,#fff);"
        "border-bottom:1px solid var(--line,#e3e8f0)}nav.hostnav .hostwrap{max-width:1280px;margin:0 auto;padding:0 16px;"
        "display:flex;align-items:center}.navbtn{display:inline-block;padding:7px 14px;border-radius:8px;"
        "font-size:12.5px;font-weight:700;cursor:pointer;white-space:nowrap;border:1px solid var(--line,#e3e8f0);"
        "color:var(--ink,#1a2332);background:var(--card,#fff)}.navbtn.primary{background:#1d7a45;border-color:#1d7a45;"
        "color:#fff}#_expdone{font-size:12px;color:var(--sub,#5c6677);align-self:center;max-width:360px;overflow:hidden;"
        "text-overflow:ellipsis;white-space:nowrap}</style><nav class=\"hostnav\"><div class=\"hostwrap\">" +
        _host_actions() + "</div></nav>";
    // A mutable copy is needed because both insertions shift later offsets. The bar goes in first,
    // and the "</body>" search runs afterwards on the grown string.
    std::string out(html);
    // Any page containing the marker is returned as is: a shell page, or one already passed
    // through here. This makes a second call a no-op instead of adding a second bar and a second
    // script.
    if (out.find("id=\"_navacts\"") != std::string::npos) {
        return out;  // built by the shell: the bar is there
    }
    // The first "<body" is located, then its closing '>'. For "<html><body class=x><p>" open_end
    // is the '>' after class=x, so the bar becomes the first child of body.
    std::size_t body = out.find("<body");
    std::size_t open_end = body == std::string::npos ? std::string::npos : out.find('>', body);
    // A page without a body tag, or whose body tag never closes, is returned without bar or
    // script.
    if (open_end == std::string::npos) {
        return out;
    }
    // BAR is a function-local static, so it is built on the first call and reused on every later
    // one.
    out.insert(open_end + 1, BAR);
    // Declaring _XSEL='table' ahead of SCRIPT makes the script's "window._XSEL||…" keep 'table'.
    // Export, and the check that hides the export button, then cover every table on the page, not
    // only kit tables. Sort handlers still bind only to ".tbl-wrap table", so a foreign page's
    // tables do not sort on click.
    std::string script = "<script>var _XSEL='table';";
    script += SCRIPT;
    script += "</script>";
    // The last "</body>" is used. If there is none, the script is appended at the very end. Either
    // way it sits after the content, so its querySelectorAll calls at load time see the page's
    // tables.
    std::size_t end = out.rfind("</body>");
    out.insert(end == std::string::npos ? out.size() : end, script);
    return out;
}

// Assembles head and style, header, caller content, footer and script in that order. The script
// must come last: it binds sort handlers with querySelectorAll when it runs, so a table placed
// after it would get no handlers.
std::string _shell(std::string_view subtitle, std::string_view inner) {
    std::string out;
    // The 2048 extra bytes cover the fixed markup and the escaped subtitle. This is only a
    // capacity hint, and a longer subtitle simply makes the string grow.
    out.reserve(STYLE.size() + SCRIPT.size() + inner.size() + 2048);
    out +=
        "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"UTF-8\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>穗衡</title><style>";
    out += STYLE;
    out +=
        "</style></head><body>\n<header><div class=\"wrap\"><h1>穗衡 <span style=\"font-size:13px;"
        "font-weight:400;opacity:.85\">— 老板自己看关心的账</span></h1><div class=\"hsub\">🔒 ";
    // Only the subtitle is escaped here. inner goes in verbatim, so any user text in it must
    // already have gone through esc.
    out += esc(subtitle);
    out += " · 数据不出本机</div></div></header>\n";
    out += inner;
    out +=
        "\n<div class=\"wrap\"><div class=\"foot\">本地自动生成 · 金额单位默认万元 · 可点表头排序 · "
        "本页离线自包含，可直接发送</div></div>\n<script>";
    // SCRIPT is used without an _XSEL prefix, so export uses the default selector ".tbl-wrap
    // table,table.is-table". The script polls every 200 ms for window.deskhost.api and stops after
    // 180000 ms, or as soon as go_home appears. A header click toggles data-asc and reorders body
    // rows. Cells compare as numbers after removing everything but digits, '.' and '-' ("1,234.6万"
    // -> 1234.6); if either side does not parse, they compare as zh-CN text. Export names each
    // table "tab-heading" after the nearest preceding .ct, found by walking up ancestors, and
    // falls back to "表N". Header-only rows are skipped, and tables without rows are left out.
    out += SCRIPT;
    out += "</script>\n</body></html>\n";
    return out;
}

}  // namespace suiheng::report_kit
