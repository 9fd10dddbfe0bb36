// The home page: the frame of the combined dashboard with empty values, the ERP wall, the dialogs
// and the script that drives an import through the host bridge. Self-contained; its only outside
// reference is "logo.png" beside it.

#include "app/app_webview.h"

namespace suiheng::app {
namespace {

// Kept as several literals: some compilers limit the length of one string literal.
constexpr const char* HOME_HEAD = R"HTML(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>穗衡</title>
<style>
:root{--card:#fff;--ink:#1a2332;--sub:#5c6677;--line:#e3e8f0;--good:#1e7b3c;--goodbg:#e6f4ea;--warn:#9a6700;--warnbg:#fff6e0;--bad:#b42323;--acc:#2e5496;--zebra:#f6f8fb;--bg:#eef1f6;--chip:#eef2f8;--chipink:#3a4a63;--brand:#1f3864;--lab:#3a4a63;--inb:#d4dceb;--inbg:#fff}
@media (prefers-color-scheme: dark){:root{--card:#1a2230;--ink:#e8edf5;--sub:#94a0b4;--line:#2a3547;--good:#5cc77f;--goodbg:#16301f;--warn:#f0b429;--warnbg:#33280a;--bad:#ff8080;--acc:#8fb0ea;--zebra:#212b3a;--bg:#0f141c;--chip:#243044;--chipink:#c9d6ef;--brand:#8ea3c8;--lab:#a9b8d4;--inb:#2a3547;--inbg:#0f141c}}
*{box-sizing:border-box}
html,body{margin:0;padding:0}
body{background:var(--bg);color:var(--ink);font-family:"Microsoft YaHei",system-ui,-apple-system,"Segoe UI","Noto Sans CJK SC",sans-serif;font-size:14px;line-height:1.6;overflow-wrap:anywhere}
.wrap{max-width:1160px;margin:0 auto;padding:0 22px}
.topbar{position:sticky;top:0;z-index:20;background:var(--card);border-bottom:1px solid var(--line);height:58px}
.topbar .wrap{display:flex;align-items:center;height:58px;gap:12px}
.logo{width:34px;height:34px;border-radius:8px}
.brand{font-size:18px;font-weight:800;color:var(--brand)}
.grow{flex:1}
.chip{background:var(--chip);color:var(--chipink);border-radius:999px;padding:5px 12px;font-size:13px;font-weight:600;cursor:pointer;user-select:none;border:0}
.chip:hover{filter:brightness(.96)}
.imp{background:#e0a800;color:#3a2c00;border:0;border-radius:10px;padding:8px 18px;font-size:14px;font-weight:800;cursor:pointer;font-family:inherit}
.imp:hover{background:#c8940a}
.tabbar{position:sticky;top:58px;z-index:19;background:var(--card);border-top:1px solid var(--line);border-bottom:1px solid var(--line)}
.tabbar .wrap{display:flex;gap:4px;overflow-x:auto}
.tab{padding:11px 14px;cursor:pointer;color:var(--sub);font-weight:600;white-space:nowrap;border-bottom:3px solid transparent}
.tab.on{color:var(--acc);border-bottom-color:var(--acc)}
section{display:none}
section.on{display:block}
section.on.fx{animation:fadein .3s ease}
@keyframes fadein{from{opacity:0;transform:translateY(6px)}to{opacity:1;transform:none}}
.hint{font-size:12.5px;color:var(--sub);margin:16px 0 4px}
.ct{font-size:16px;font-weight:700;margin:20px 0 12px;display:flex;align-items:center;gap:8px}
.ct::before{content:"";display:inline-block;width:4px;height:18px;background:var(--acc);border-radius:2px}
.ct small{font-size:12px;font-weight:400;color:var(--sub)}
.kpis{display:grid;grid-template-columns:repeat(5,1fr);gap:12px;margin-bottom:12px}
.kpi{background:var(--card);border:1px solid var(--line);border-radius:12px;padding:12px 14px}
.kpi .l{font-size:12px;color:var(--sub)}
.kpi .v{font-size:26px;font-weight:800;line-height:1.3}
.kpi .u{font-size:11px;color:var(--sub)}
.c-blue{color:var(--acc)}.c-good{color:var(--good)}.c-warn{color:var(--warn)}.c-bad{color:var(--bad)}.c-ink{color:var(--ink)}
.prof{display:grid;grid-template-columns:repeat(3,1fr);gap:12px}
.pcard{background:var(--card);border:1px solid var(--line);border-radius:12px;padding:14px 16px}
.pcard .cap{font-size:13px;color:var(--sub)}
.pcard .big{font-size:24px;font-weight:800;line-height:1.4}
.pcard .foot{font-size:12px;color:var(--sub)}
#erpWall{display:grid;grid-template-columns:repeat(4,1fr);gap:14px}
.erp{position:relative;background:var(--card);border:1px solid var(--line);border-radius:14px;padding:16px;cursor:pointer;display:flex;align-items:center;gap:12px;box-shadow:0 1px 3px rgba(0,0,0,.06);transition:transform .15s,box-shadow .15s}
.erp:hover{transform:translateY(-2px);box-shadow:0 6px 18px rgba(0,0,0,.12)}
.badge{width:44px;height:44px;border-radius:11px;color:#fff;font-weight:800;font-size:21px;display:flex;align-items:center;justify-content:center;flex:none}
.en{font-size:15px;font-weight:800}
.es{font-size:12px;color:var(--sub)}
.erp .tag{position:absolute;top:8px;right:10px;font-size:11px;border-radius:6px;padding:0 6px;font-weight:700}
.erp .tag.beta{background:var(--warnbg);color:var(--warn)}
.erp .tag.ok{background:var(--goodbg);color:var(--good)}
.strip{margin:18px 0 30px;text-align:center;background:var(--card);border:1px solid var(--line);border-radius:12px;padding:12px 16px;font-size:13px}
.strip b{color:var(--acc)}
.pill{display:inline-block;background:var(--zebra);color:var(--sub);border-radius:999px;padding:2px 10px;margin:3px;font-size:12px;font-weight:600}
.ph{text-align:center;padding:80px 20px}
.ph .ico{font-size:52px}
.ph .pt{font-size:19px;font-weight:800;margin:8px 0}
.ph .pd{color:var(--sub);margin-bottom:18px}
.overlay{position:fixed;inset:0;background:rgba(10,16,26,.55);display:none;align-items:center;justify-content:center;z-index:40}
.box{background:var(--card);color:var(--ink);border-radius:16px;box-shadow:0 20px 60px rgba(0,0,0,.35);width:92%;max-width:440px;overflow:hidden}
.mhead{background:linear-gradient(90deg,#1f3864,#2e5496);color:#fff;padding:14px 18px;font-size:15px;font-weight:800;position:relative}
.mhead .msub{font-size:12px;font-weight:400;opacity:.85}
.mhead .x{position:absolute;right:14px;top:10px;font-size:22px;cursor:pointer;font-weight:400}
.mbodyin{padding:14px 18px 18px}
.mbodyin label{display:block;font-size:13px;font-weight:700;color:var(--lab);margin:10px 0 4px}
.mbodyin input,.mbodyin select,.mbodyin textarea{width:100%;padding:8px 10px;border:1px solid var(--inb);border-radius:8px;font-size:14px;font-family:inherit;background:var(--inbg);color:var(--ink)}
.mbodyin textarea{resize:vertical}
.row2{display:flex;gap:10px}.row2>div{flex:1}
.mbtn{width:100%;margin-top:14px;background:#e0a800;color:#3a2c00;border:0;border-radius:10px;padding:10px;font-size:14px;font-weight:800;cursor:pointer;font-family:inherit}
.mbtn:hover{background:#c8940a}
.mbtn:disabled{opacity:.5;pointer-events:none}
.mtip{font-size:12px;color:var(--sub);margin-top:10px}
.merr{font-size:13px;color:var(--bad);margin-top:10px;display:none}
.edet{margin-top:6px;color:var(--sub);font-size:12px}.edet summary{cursor:pointer}.edet div{word-break:break-all;margin-top:4px}
#fbAddr{font-weight:700}
#mBetaTip{color:var(--warn)}
#busyMask{position:fixed;inset:0;background:rgba(20,28,42,.55);display:none;align-items:center;justify-content:center;z-index:60}
.bcard{background:var(--card);color:var(--ink);border-radius:14px;min-width:280px;padding:22px 26px;text-align:center;box-shadow:0 20px 60px rgba(0,0,0,.35)}
.spin{width:34px;height:34px;border:4px solid var(--line);border-top-color:#e0a800;border-radius:50%;margin:0 auto 12px;animation:spin .9s linear infinite}
@keyframes spin{to{transform:rotate(360deg)}}
#busyMsg{font-size:14px;font-weight:600}
.track{height:5px;background:var(--line);border-radius:3px;margin:12px 0 6px;overflow:hidden}
#busyBar{height:5px;width:0%;background:linear-gradient(90deg,#e0a800,#2f8f4e);transition:width .25s ease}
#busyTime{font-size:12px;color:var(--sub);font-variant-numeric:tabular-nums}
.bnote{font-size:12px;color:var(--sub)}
#pcMask .box{max-width:560px}
.pchead{display:flex;align-items:center}
.pchead b{flex:1}
.pchead span{font-size:12px;font-weight:400}
.mbody{max-height:56vh;overflow-y:auto;padding:14px 18px;display:flex;flex-direction:column;gap:10px}
.pci{border:1px solid var(--line);border-left-width:4px;border-radius:10px;padding:10px 12px}
.pci .l1{display:flex;align-items:center;gap:8px}
.pci .fn{flex:1;font-weight:700;font-size:14px;word-break:break-all}
.pci .vl{font-size:11px;font-weight:800;white-space:nowrap}
.pci .l2{font-size:12px;color:var(--sub)}
.pci .l3{font-size:12px}
.pcfoot{display:flex;align-items:center;gap:8px;background:var(--zebra);border-top:1px solid var(--line);padding:10px 18px}
#pcFoot{flex:1;font-size:13px;color:var(--sub)}
.pcbtn{background:var(--card);color:var(--ink);border:1px solid var(--line);border-radius:8px;padding:6px 14px;font-size:13px;font-weight:700;cursor:pointer;font-family:inherit}
.pcbtn.primary{background:#e0a800;border-color:#e0a800;color:#3a2c00}
.pcbtn.primary:hover{background:#c8940a}
.pcx{margin-top:6px;font-size:12px}
.pcx summary{cursor:pointer;color:var(--sub);font-weight:700}
.pcx .xs{border-top:1px dashed var(--line);margin-top:6px;padding-top:4px}
.pcx .xn{color:#2e5496}
.pcx button,.tplrow button{background:var(--card);color:var(--ink);border:1px solid var(--line);border-radius:6px;padding:2px 10px;font-size:12px;cursor:pointer;font-family:inherit;margin-top:4px}
#tplMask .box{max-width:560px}
.tplrow{display:flex;align-items:center;gap:10px;border-bottom:1px solid var(--line);padding:8px 0}
.tplrow .tt{flex:1;font-size:13px}
.tplrow .tt b{font-size:14px}
.tplrow .ts{font-size:12px;color:var(--sub);word-break:break-all}
#toast{position:fixed;left:50%;bottom:30px;transform:translateX(-50%);background:#1f3864;color:#fff;font-weight:600;border-radius:10px;padding:10px 20px;display:none;z-index:50;max-width:80%;box-shadow:0 8px 24px rgba(0,0,0,.25)}
</style>
</head>
)HTML";

// The tab bar and the sections pair by position: showTab(i) switches on the i-th .tab and the i-th
// section, so adding or reordering one means doing the same to the other. The script finds every
// id here through $(). build_home fills the feedback dialog's two @@ placeholders, and openFb may
// later overwrite them with feedback_contact's answer. The busy bar follows 1−e^(−s/12) of the
// elapsed seconds s, capped at 99.9%: 63.2% at 12 s and 87.5% at 25 s, after which the time line
// adds a note to keep waiting.
constexpr const char* HOME_BODY = R"HTML(<body>
<div class="topbar"><div class="wrap">
<img class="logo" src="logo.png" alt="" onerror="this.style.display='none'">
<span class="brand">穗衡</span>
<span class="grow"></span>
<span class="chip" id="tplBtn" onclick="openTpl()">📋 识别模板</span>
<span class="chip" onclick="openFb()">💡 提需求</span>
<span class="chip" id="histBtn" title="本机记下的每次导入" onclick="openHistory()">🕘 历史记录</span>
<button class="imp" onclick="doImport()">导入我的账 ↑</button>
<span class="chip" id="quitBtn" title="关闭穗衡" onclick="doQuit()">✕ 退出</span>
</div></div>
<div class="tabbar"><div class="wrap">
<div class="tab on" onclick="showTab(0)">总览驾驶舱</div>
<div class="tab" onclick="showTab(1)">现金流预测</div>
<div class="tab" onclick="showTab(2)">利润表(会计口径)</div>
<div class="tab" onclick="showTab(3)">盈利分析</div>
<div class="tab" onclick="showTab(4)">客户</div>
<div class="tab" onclick="showTab(5)">应收/坏账</div>
<div class="tab" onclick="showTab(6)">采购/汇率</div>
<div class="tab" onclick="showTab(7)">库存/库龄</div>
</div></div>

<section class="on"><div class="wrap">
<div class="hint">👋 还没有数据 —— 点右上角<b>「导入我的账」</b>开始；可<b>按住 Ctrl 一次选多个表</b>（销售、应收、库存分开的文件一起导，才能拼出综合看板）。全程本机处理，不上传。</div>
<div class="ct">经营总览</div>
<div class="kpis">
<div class="kpi"><div class="l">营业收入</div><div class="v c-blue">—</div><div class="u">万元</div></div>
<div class="kpi"><div class="l">营业成本</div><div class="v c-ink">—</div><div class="u">万元</div></div>
<div class="kpi"><div class="l">会计毛利</div><div class="v c-good">—</div><div class="u">万元</div></div>
<div class="kpi"><div class="l">毛利率</div><div class="v c-warn">—</div><div class="u">%</div></div>
<div class="kpi"><div class="l">应收超期</div><div class="v c-bad">—</div><div class="u">万元</div></div>
</div>
<div class="kpis">
<div class="kpi"><div class="l">21天以上超期</div><div class="v c-bad">—</div><div class="u">万元</div></div>
<div class="kpi"><div class="l">亏损单占比</div><div class="v c-bad">—</div><div class="u">%</div></div>
<div class="kpi"><div class="l">库存占款</div><div class="v c-warn">—</div><div class="u">万元</div></div>
<div class="kpi"><div class="l">库存60天+</div><div class="v c-warn">—</div><div class="u">万元</div></div>
<div class="kpi"><div class="l">外贸未锁汇</div><div class="v c-warn">—</div><div class="u">万美元</div></div>
</div>
<div class="ct">盈利概览<small>（会计口径 vs 公司口径）</small></div>
<div class="prof">
<div class="pcard"><div class="cap">会计毛利（收入−成本）</div><div class="big c-good">—</div><div class="foot">毛利率 —</div></div>
<div class="pcard"><div class="cap">净利上限（仅数据支持期间费用·情景A）</div><div class="big c-warn">—</div><div class="foot">利润总额 — · 所得税 —</div></div>
<div class="pcard"><div class="cap">净利参考（公司口径反推·情景B）</div><div class="big c-bad">—</div><div class="foot">利润总额 — · 所得税 —</div></div>
</div>
<div class="ct">或，一键接入你的 ERP<small>连局域网里的 ERP 服务器直接拉数，数据同样不出本机</small></div>
<div id="erpWall"></div>
<div class="strip"><b>也支持你手边现成的导出表（用友 / 金蝶都行）：</b><span class="pill">科目余额表</span><span class="pill">银行流水</span><span class="pill">发票明细</span><span class="pill">销售明细</span><span class="pill">应收账龄</span><span class="pill">库存表</span><span class="pill">收发存汇总表</span><span class="pill">工资表</span><span class="pill">凭证序时簿</span></div>
</div></section>
<section><div class="wrap ph"><div class="ico">💵</div><div class="pt">现金流预测</div><div class="pd">未来 3 个月钱够不够、哪个月会断链 —— 自动预填期初资金/应收/工资/应付/贷款，回款与授信可手调，页内实时重算</div><button class="imp" onclick="doImport()">导入我的账 ↑</button></div></section>
<section><div class="wrap ph"><div class="ico">📈</div><div class="pt">利润表（会计口径）</div><div class="pd">导入你的账，即可查看本板块的真实数据</div><button class="imp" onclick="doImport()">导入我的账 ↑</button></div></section>
<section><div class="wrap ph"><div class="ico">💰</div><div class="pt">盈利分析</div><div class="pd">哪个客户、哪个产品最赚钱，谁在悄悄亏 —— 导入后可见</div><button class="imp" onclick="doImport()">导入我的账 ↑</button></div></section>
<section><div class="wrap ph"><div class="ico">🧑‍💼</div><div class="pt">客户</div><div class="pd">导入你的账，即可查看本板块的真实数据</div><button class="imp" onclick="doImport()">导入我的账 ↑</button></div></section>
<section><div class="wrap ph"><div class="ico">📋</div><div class="pt">应收 / 坏账</div><div class="pd">谁欠钱、超期多少、坏账风险 —— 导入后可见</div><button class="imp" onclick="doImport()">导入我的账 ↑</button></div></section>
<section><div class="wrap ph"><div class="ico">🌐</div><div class="pt">采购 / 汇率</div><div class="pd">外贸汇率敞口、供应商集中度 —— 导入后可见</div><button class="imp" onclick="doImport()">导入我的账 ↑</button></div></section>
<section><div class="wrap ph"><div class="ico">📦</div><div class="pt">库存 / 库龄</div><div class="pd">占款总额、品类排行、呆滞库龄 —— 导入后可见</div><button class="imp" onclick="doImport()">导入我的账 ↑</button></div></section>

<div class="overlay" id="mask"><div class="box">
<div class="mhead"><span class="x" onclick="closeErp()">×</span>🔒 接入 <span id="mErp"></span><div class="msub">局域网直连 · 财务数据不出本机</div></div>
<div class="mbodyin">
<div id="estep1">
<label>登录方式</label>
<select id="authMode" onchange="onAuth()"><option value="trusted">Windows 集成认证（本机推荐，免密码）</option><option value="sql">SQL 账号密码</option></select>
<label>数据库服务器 / 实例</label>
<input id="serverSel" list="srvList" placeholder=".\KINGDEEKIS 或 192.168.1.8,1433"><datalist id="srvList"></datalist>
<div id="sqlAuth" class="row2" style="display:none"><div><label>用户名</label><input id="dbUser" value="sa"></div><div><label>密码</label><input id="dbPwd" type="password" placeholder="••••••"></div></div>
<button class="mbtn" id="btnDbs" onclick="loadDbs()">连接并列出账套 →</button>
<div class="mtip">💡 会自动扫描本机 SQL Server 实例；也可手动填局域网服务器地址。</div>
</div>
<div id="estep2" style="display:none">
<label>选择账套（数据库）</label>
<select id="dbSel"></select>
<label>会计期间</label>
<div class="row2"><div><input id="yr" placeholder="年，如 2026"></div><div><input id="pd" placeholder="月，如 6"></div></div>
<button class="mbtn" onclick="doConnect()">生成经营看板 →</button>
<div class="mtip" id="mBetaTip" style="display:none">⚠ 该 ERP 取数 SQL 尚未在真实账套核对，结果仅供联通验证，请以财务原表复核。</div>
<div class="mtip">首版按「科目余额表」出 利润表 + 资金链 + 体检；销售/应收/库存陆续接入。</div>
</div>
<div class="merr" id="eErr"></div>
</div>
</div></div>

<div class="overlay" id="fbmask"><div class="box">
<div class="mhead"><span class="x" onclick="closeFb()">×</span>💡 我要提需求<div class="msub">告诉我们你所在的行业和想要的功能，会优先做</div></div>
<div class="mbodyin">
<label>① 你所在的行业</label>
<input id="fbInd" placeholder="如：贸易 / 制造 / 建筑 / 餐饮 / 电商…">
<label>② 你的诉求（想看什么、现在哪里不好用）</label>
<textarea id="fbNeed" rows="4" placeholder="例：希望能读我们用的 XX 软件导出的表；希望增加个税申报表分析；希望看到每个业务员的毛利…"></textarea>
<label>③ 你的联系方式（方便我们回复你）</label>
<input id="fbContact" placeholder="微信号 / 手机 / 邮箱，选填">
<button class="mbtn" id="fbBtn" onclick="doFb()">发送给作者</button>
<div class="merr" id="fbErr"></div>
<div class="mtip">🔒 只发送你在上面填的内容，<b>不会发送任何财务数据</b>。<br>也可直接联系作者：<b id="fbWho">@@FEEDBACK_NAME@@</b> · <b id="fbMail">@@FEEDBACK_EMAIL@@</b></div>
</div>
</div></div>

<div class="overlay" id="pcMask"><div class="box">
<div class="mhead pchead"><b>导入前检查</b><span>全程本机，不上传</span></div>
<div id="pcBody"></div>
<div class="pcfoot"><span id="pcFoot"></span><button class="pcbtn" onclick="closePrecheck()">重新选择</button><button class="pcbtn primary" id="pcGo" onclick="pcConfirm()">开始分析</button></div>
</div></div>

<div class="overlay" id="tplMask"><div class="box">
<div class="mhead"><span class="x" onclick="closeTpl()">×</span>📋 识别模板<div class="msub">你纠正过的表：以后导入同样格式的表都照此识别</div></div>
<div class="mbodyin">
<div id="tplList"></div>
<div class="row2"><div><button class="mbtn" onclick="tplImport()">从文件导入…</button></div><div><button class="mbtn" id="tplExp" onclick="tplExport()">全部导出为一个文件…</button></div></div>
<div class="merr" id="tplErr"></div>
<div class="mtip">导出的文件可以发给别人（比如会计做好后发给老板），对方在这里「从文件导入」即可。模板只记表头和列的对应，不含任何账目数据。</div>
</div>
</div></div>

<div id="toast"></div>

<div id="busyMask"><div class="bcard">
<div class="spin"></div>
<div id="busyMsg">处理中…</div>
<div class="track"><div id="busyBar"></div></div>
<div id="busyTime">已用时 0.0 秒</div>
<div class="bnote">全程本机处理，不上传</div>
</div></div>
)HTML";

// An import takes two round trips. pick answers with precheck while the verdicts arrive as a
// pushed showPrecheck, and run_import answers with async while the outcome arrives as pushed
// importProgress lines. A push can overtake its answer, so each push bumps _pcSeq or _endSeq, and
// the caller compares the value it saved before calling, which keeps a late answer from reopening
// the busy mask. __DONE__, __FAIL__ and __HANG__ are all eight characters long, hence slice(8).
// Each plain progress line re-arms a 200-second watchdog that returns to the home page if no
// further line comes.
constexpr const char* HOME_SCRIPT = R"HTML(<script>
var busy = false, _wdTimer = null, _busyTimer = null, _busyT0 = 0, curErp = null;
// Pushes from the host may overtake the answer of the call that caused them; these count them so
// that a late answer does not undo what the push already showed.
var _pcSeq = 0, _endSeq = 0, _toastTimer = null, _pcItems = [];
var _PV = {
  ok: {t: '可以分析', c: 'var(--good)', bg: 'rgba(47,143,78,.10)'},
  unsupported: {t: '暂不支持', c: 'var(--warn)', bg: 'rgba(200,148,10,.12)'},
  notfinance: {t: '不是财务报表', c: 'var(--sub)', bg: 'rgba(136,148,166,.10)'},
  empty: {t: '空表', c: 'var(--sub)', bg: 'rgba(136,148,166,.10)'},
  bad: {t: '无法读取', c: 'var(--bad)', bg: 'rgba(192,57,43,.10)'}
};
var ERPS = [
  {key: 'kingdee_kis', name: '金蝶', sub: 'KIS / K3', color: '#c8102e', mark: '金', beta: false},
  {key: 'yonyou_u8', name: '用友', sub: 'U8 / U8+', color: '#e60012', mark: '用', beta: false},
  {key: 'inspur_gs', name: '浪潮', sub: 'GS / PS Cloud', color: '#0067b1', mark: '浪', beta: true},
  {key: 'guanjiapo', name: '管家婆', sub: '工贸 / 辉煌', color: '#00a04a', mark: '管', beta: true},
  {key: 'suda', name: '速达', sub: '3000 / 5000', color: '#a85f00', mark: '速', beta: true},
  {key: 'zhibang', name: '智邦国际', sub: '一体化', color: '#7a3ea8', mark: '智', beta: true}
];
function $(id) { return document.getElementById(id); }
function esc2(s) {
  if (s === null || s === undefined) { return ''; }
  return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}
function errText(e) { return (e && e.message) || String(e); }
function toast(m) {
  var t = $('toast');
  t.textContent = m;
  t.style.display = 'block';
  clearTimeout(_toastTimer);
  _toastTimer = setTimeout(function () { t.style.display = 'none'; }, 3800);
}
function showTab(i) {
  var tabs = document.querySelectorAll('.tab'), secs = document.querySelectorAll('section');
  for (var k = 0; k < tabs.length; k++) { tabs[k].classList.toggle('on', k === i); }
  for (var j = 0; j < secs.length; j++) { secs[j].classList.toggle('on', j === i); secs[j].classList.toggle('fx', j === i); }
  window.scrollTo(0, 0);
}
function _busyTick() {
  var s = (Date.now() - _busyT0) / 1000;
  $('busyTime').textContent = s > 25 ? '已用时 ' + Math.floor(s) + ' 秒 · 大表处理较慢，请再等等'
                                     : '已用时 ' + s.toFixed(1) + ' 秒';
  var w = Math.min(99.9, Math.floor(1000 * (1 - Math.exp(-s / 12))) / 10);
  $('busyBar').style.width = w.toFixed(1) + '%';
}
function showBusy(msg) {
  $('busyMask').style.display = 'flex';
  $('busyMsg').textContent = msg || '处理中…';
  if (!_busyTimer) {
    _busyT0 = Date.now();
    _busyTick();
    _busyTimer = setInterval(_busyTick, 100);
  }
}
function hideBusy() {
  $('busyMask').style.display = 'none';
  clearInterval(_busyTimer);
  _busyTimer = null;
  $('busyBar').style.width = '0%';
}
async function withBusy(msg, fn) {
  var t = setTimeout(function () { showBusy(msg); }, 3000);
  try {
    return await fn();
  } finally {
    clearTimeout(t);
    hideBusy();
  }
}
function _disarmWatchdog() {
  clearTimeout(_wdTimer);
  _wdTimer = null;
}
function _armWatchdog() {
  _disarmWatchdog();
  _wdTimer = setTimeout(function () {
    _wdTimer = null;
    showBusy('⚠ 处理时间过长，正在返回首页…');
    setTimeout(function () {
      busy = false;
      hideBusy();
      if (bridgeReady('go_home')) {
        window.deskhost.api.go_home().catch(function () {});
      } else {
        location.reload();
      }
    }, 2200);
  }, 200000);
}
function bridgeReady(name) {
  return !!(window.deskhost && window.deskhost.api && typeof window.deskhost.api[name] === 'function');
}
function waitBridge(name, ms) {
  ms = ms || 180000;
  return new Promise(function (resolve, reject) {
    if (bridgeReady(name)) { resolve(); return; }
    var done = false, t0 = Date.now(), iv = null;
    function finish(err) {
      if (done) { return; }
      done = true;
      clearInterval(iv);
      window.removeEventListener('deskhostready', onReady);
      if (err) { reject(err); } else { resolve(); }
    }
    function onReady() { if (bridgeReady(name)) { finish(); } }
    iv = setInterval(function () {
      if (bridgeReady(name)) { finish(); }
      else if (Date.now() - t0 > ms) { finish(new Error('桥接超时（' + name + ' 未挂载）')); }
    }, 200);
    window.addEventListener('deskhostready', onReady, {once: true});
  });
}
async function doImport() {
  if (busy) { return; }
  busy = true;
  toast('选择文件…可按住 Ctrl 多选（本地处理，不上传）');
  var keep = false;
  try {
    await waitBridge('pick');
    var seq = _pcSeq;
    var r = await window.deskhost.api.pick();
    if (r && r.precheck) {
      keep = true;
      // The verdicts may already be on screen when the answer arrives.
      if (seq === _pcSeq) { showBusy('正在检查这些表…'); } else { keep = busy; }
      return;
    }
    if (r && r.cancel) { return; }
    toast('处理失败：' + ((r && r.err) || '未知'));
  } catch (e) {
    toast('出错：' + errText(e));
  } finally {
    if (!keep) { busy = false; }
  }
}
function showPrecheck(p) {
  _pcSeq++;
  hideBusy();
  busy = false;
  if (!p || !p.ok) {
    toast('检查失败：' + ((p && p.err) || '未知'));
    return;
  }
  var h = '<div class="mbody">';
  _pcItems = [];
  (p.items || []).forEach(function (it) {
    _pcItems.push(it);
    var v = _PV[it.verdict] || _PV.bad;
    var types = it.types || [];
    h += '<div class="pci" style="border-left-color:' + v.c + ';background:' + v.bg + '">' +
         '<div class="l1"><span class="fn">' + esc2(it.file) + '</span><span class="vl" style="color:' + v.c + '">' +
         v.t + '</span></div>' +
         '<div class="l2">' + esc2(it.fmt) + ' · ' + esc2(it.sheets) + ' 个表 · ' + esc2(it.rows) + ' 行' +
         (types.length ? ' · 识别为 ' + types.map(esc2).join('、') : '') + '</div>' +
         (it.note ? '<div class="l3" style="color:' + v.c + '">' + esc2(it.note) + '</div>' : '') +
         explainHtml(it, _pcItems.length - 1) + '</div>';
  });
  h += _pcLeftOut(p.items || []);
  h += '</div>';
  $('pcBody').innerHTML = h;
  var n = p.analyzable || 0;
  $('pcFoot').textContent = n > 0 ? '将分析 ' + n + ' 个文件，预计 ' + (p.eta || 1) + ' 秒'
                                  : '这些文件里没有能分析的财务报表，请重新选择';
  $('pcGo').style.display = n > 0 ? '' : 'none';
  $('pcMask').style.display = 'flex';
}
// The files that will not show in the report, and why: unreadable or not a financial table, or a
// second book of a kind the report shows once (invoices and sales details may come several times).
function _pcLeftOut(items) {
  var out = [], seen = {};
  items.forEach(function (it) {
    var v = _PV[it.verdict] || _PV.bad;
    var types = it.types || [];
    if (it.verdict !== 'ok' || !types.length) {
      out.push(esc2(it.file) + '：' + (it.note ? esc2(it.note) : v.t));
      return;
    }
    types.forEach(function (t) {
      if (t === '发票明细' || t === '销售明细' || t === '采购合同') { return; }
      if (seen[t]) { out.push(esc2(it.file) + '：与「' + esc2(seen[t]) + '」同是' + esc2(t) + '，报告只用其中表头更全的一份'); }
      else { seen[t] = it.file; }
    });
  });
  if (!out.length) { return ''; }
  return '<div class="pci" id="pcLeft" style="border-left-color:var(--sub)"><div class="l1"><span class="fn">不会出现在报告里</span></div>' +
    out.map(function (x) { return '<div class="l2">· ' + x + '</div>'; }).join('') + '</div>';
}
// The folded recognition explanation of one file on the verdict card, with a way to correct it.
function explainHtml(it, i) {
  var ex = it.explain || [];
  if (!ex.length) { return ''; }
  var h = '<details class="pcx"><summary>识别说明</summary>';
  ex.forEach(function (e, k) {
    h += '<div class="xs"><div><b>' + esc2(e.sheet) + '</b> → ' + (e.type ? '「' + esc2(e.type) + '」' : '没能确定类型') +
         (e.type && e.why ? ' · 把握 ' + e.confidence + '%（' + esc2(e.why) + '）' : '') + ' · 表头在' + esc2(e.header) + '</div>';
    if (e.note) { h += '<div class="xn">' + esc2(e.note) + '</div>'; }
    h += '<div>' + (e.fields.length ? e.fields.map(function (f) {
      return esc2(f.label) + ' ← ' + esc2(f.header) + '（第 ' + f.column + ' 列，' + (e.template ? '你指定的' : f.score + '%') + '）';
    }).join('；') : '一列也没能对上标准项目') + '</div>';
    if (e.others.length) { h += '<div>其他可能：' + e.others.map(esc2).join('；') + '</div>'; }
    if (e.left_out) { h += '<div>' + esc2(e.left_out) + '</div>'; }
    if (e.file) { h += '<button type="button" onclick="tplFix(' + i + ',' + k + ')">纠正识别</button>'; }
    h += '</div>';
  });
  return h + '</details>';
}
function tplFix(i, k) {
  var e = ((_pcItems[i] || {}).explain || [])[k];
  if (!e) { return; }
  closePrecheck();
  waitBridge('templates_correct').then(function () { return window.deskhost.api.templates_correct(e.file, e.name); })
    .then(function (r) { if (!r || !r.ok) { toast('打不开纠正页面：' + ((r && r.err) || '未知')); } })
    .catch(function (x) { toast('出错：' + errText(x)); });
}
function tplErr(m) {
  $('tplErr').textContent = m ? '⚠ ' + m : '';
  $('tplErr').style.display = m ? 'block' : 'none';
}
function renderTpl(r) {
  var items = (r && r.items) || [];
  var h = items.length ? '' : '<div class="mtip">还没有模板。导入时如果认错了表，点「识别说明」里的「纠正识别」改一次，就会存成模板。</div>';
  items.forEach(function (t) {
    h += '<div class="tplrow"><div class="tt"><b>' + esc2(t.type) + '</b><div class="ts">' + esc2(t.file) +
         (t.sheet ? ' · ' + esc2(t.sheet) : '') + ' · ' + esc2(t.saved) + '</div></div>' +
         '<button type="button" data-id="' + esc2(t.id) + '" onclick="tplDel(this.getAttribute(\'data-id\'))">删除</button></div>';
  });
  $('tplList').innerHTML = h;
  $('tplExp').disabled = !items.length;
  tplErr(r && r.warning ? r.warning : '');
}
function loadTpl() {
  return waitBridge('templates_list').then(function () { return window.deskhost.api.templates_list(); }).then(renderTpl)
    .catch(function (e) { tplErr(errText(e)); });
}
function openTpl() {
  tplErr('');
  $('tplMask').style.display = 'flex';
  return loadTpl();
}
function closeTpl() { $('tplMask').style.display = 'none'; }
async function tplDel(id) {
  if (!confirm('删除这个模板？以后这种表会重新按自动识别。')) { return; }
  var r = await window.deskhost.api.templates_delete(id);
  if (!r || !r.ok) { tplErr((r && r.err) || '没有删除'); return; }
  await loadTpl();
}
async function tplExport() {
  var r = await window.deskhost.api.templates_export();
  if (r && r.ok) { toast('✅ 已导出 ' + r.count + ' 个模板：' + r.path); }
  else if (!(r && r.cancel)) { tplErr((r && r.err) || '没有导出'); }
}
async function tplImport() {
  var r = await window.deskhost.api.templates_import();
  if (r && r.cancel) { return; }
  await loadTpl();
  if (r && r.ok) {
    toast('✅ ' + r.msg);
    if (r.skipped && r.skipped.length) { tplErr('略过：' + r.skipped.join('；')); }
  } else {
    tplErr((r && r.err) || '没有导入');
  }
}
function closePrecheck() { $('pcMask').style.display = 'none'; }
async function pcConfirm() {
  window.__suihClicked = performance.timeOrigin + performance.now();
  $('pcMask').style.display = 'none';
  if (busy) { return; }
  busy = true;
  var keep = false;
  try {
    var seq = _endSeq;
    var r = await window.deskhost.api.run_import();
    if (r && r.async) {
      keep = true;
      // An outcome line that overtook this answer has already settled the page.
      if (seq === _endSeq) {
        _armWatchdog();
        showBusy('正在分析…请勿关闭');
      }
      return;
    }
    toast('处理失败：' + ((r && r.err) || '未知'));
  } catch (e) {
    toast('出错：' + errText(e));
  } finally {
    if (!keep) { busy = false; }
  }
}
function importProgress(m) {
  m = String(m);
  var rest = m.slice(8);
  if (m.indexOf('__DONE__') === 0) {
    _endSeq++;
    _disarmWatchdog();
    showBusy('✅ 已识别：' + rest + '，正在打开看板…');
  } else if (m.indexOf('__FAIL__') === 0) {
    _endSeq++;
    _disarmWatchdog();
    hideBusy();
    busy = false;
    toast('处理失败：' + rest);
  } else if (m.indexOf('__HANG__') === 0) {
    _endSeq++;
    _disarmWatchdog();
    showBusy('⚠ ' + rest + '，正在返回首页…');
    busy = false;
  } else {
    _armWatchdog();
    showBusy(m);
  }
}
function openHistory() {
  waitBridge('history_show').then(function () { return window.deskhost.api.history_show(); }).then(function (r) {
    if (r && r.ok === false) { toast(r.msg || '打不开历史记录'); }
  }).catch(function () {});
}
function doQuit() {
  if (busy && !confirm('正在处理中，确定要退出吗？')) { return; }
  waitBridge('quit_app').then(function () { return window.deskhost.api.quit_app(); }).catch(function () {});
}
function renderWall() {
  var h = '';
  ERPS.forEach(function (e, i) {
    h += '<div class="erp" onclick="openErp(' + i + ')"><div class="badge" style="background:' + e.color + '">' +
         e.mark + '</div><div><div class="en">' + e.name + '</div><div class="es">' + e.sub + '</div></div>' +
         (e.beta ? '<span class="tag beta">待校准</span>' : '<span class="tag ok">可接入</span>') + '</div>';
  });
  $('erpWall').innerHTML = h;
}
function openErp(i) {
  curErp = ERPS[i];
  $('mErp').textContent = curErp.name + ' ' + curErp.sub + (curErp.beta ? '（待校准）' : '');
  $('mBetaTip').style.display = curErp.beta ? '' : 'none';
  $('estep1').style.display = '';
  $('estep2').style.display = 'none';
  $('eErr').style.display = 'none';
  $('mask').style.display = 'flex';
  withBusy('正在扫描局域网里的 ERP 服务器…', function () { return window.deskhost.api.erp_scan(); })
    .then(function (r) {
      if (r && r.ok && r.instances && r.instances.length) {
        $('srvList').innerHTML = r.instances.map(function (s) { return '<option value="' + esc2(s) + '">'; }).join('');
        $('serverSel').value = r.instances[0];
      }
    })
    .catch(function () {});
}
function closeErp() { $('mask').style.display = 'none'; }
function onAuth() { $('sqlAuth').style.display = $('authMode').value === 'sql' ? '' : 'none'; }
// One plain sentence; the technical text stays folded until asked for.
function eErr(m, detail) {
  $('eErr').innerHTML = '⚠ ' + esc2(m) + (detail ? '<details class="edet"><summary>技术细节</summary><div>' +
    esc2(detail) + '</div></details>' : '');
  $('eErr').style.display = 'block';
}
async function loadDbs() {
  var trusted = $('authMode').value === 'trusted';
  var server = $('serverSel').value.trim();
  if (!server) { eErr('请填数据库服务器 / 实例'); return; }
  var b = $('btnDbs');
  b.disabled = true;
  b.textContent = '连接中…';
  $('eErr').style.display = 'none';
  try {
    var r = await withBusy('正在连接数据库、读取账套…', function () {
      return window.deskhost.api.erp_databases(server, $('dbUser').value, $('dbPwd').value, trusted);
    });
    if (r && r.ok) {
      var dbs = r.databases || [];
      if (!dbs.length) {
        eErr('连上了，但没找到用户账套库');
      } else {
        $('dbSel').innerHTML = dbs.map(function (d) { return '<option value="' + esc2(d) + '">' + esc2(d) + '</option>'; }).join('');
        $('estep1').style.display = 'none';
        $('estep2').style.display = '';
      }
    } else {
      eErr((r && r.err) || '连接失败', r && r.detail);
    }
  } catch (e) {
    eErr(String(e));
  } finally {
    b.disabled = false;
    b.textContent = '连接并列出账套 →';
  }
}
async function doConnect() {
  var trusted = $('authMode').value === 'trusted';
  var params = {};
  if ($('yr').value !== '') { params.year = parseInt($('yr').value, 10); }
  if ($('pd').value !== '') { params.period = parseInt($('pd').value, 10); }
  $('eErr').style.display = 'none';
  toast('连接并生成看板中…（本地处理，不上传）');
  try {
    var r = await withBusy('正在从 ERP 取数并生成看板…', function () {
      return window.deskhost.api.erp_connect(curErp.key, $('serverSel').value.trim(), $('dbSel').value,
                                             $('dbUser').value, $('dbPwd').value, trusted, params);
    });
    if (!r || !r.ok) { eErr((r && r.err) || '生成失败', r && r.detail); }
  } catch (e) {
    eErr(String(e));
  }
}
function openFb() {
  $('fbErr').style.display = 'none';
  $('fbmask').style.display = 'flex';
  if (bridgeReady('feedback_contact')) {
    window.deskhost.api.feedback_contact().then(function (r) {
      if (r && r.email) {
        $('fbMail').textContent = r.email;
        $('fbWho').textContent = r.name || '';
      }
    }).catch(function () {});
  }
  setTimeout(function () { $('fbNeed').focus(); }, 80);
}
function closeFb() { $('fbmask').style.display = 'none'; }
// A request that did not go out keeps its text; the address is shown ready to copy.
function fbFailed(msg, mail) {
  var err = $('fbErr');
  err.innerHTML = '⚠ ' + esc2(msg) + (mail ? '<input id="fbAddr" readonly value="' + esc2(mail) +
    '" onclick="this.select()" style="margin-top:6px">' : '');
  err.style.display = 'block';
}
async function doFb() {
  var need = $('fbNeed').value.trim();
  var err = $('fbErr');
  if (!need) {
    err.textContent = '⚠ 请先写下你的诉求';
    err.style.display = 'block';
    return;
  }
  if (!window.deskhost) { toast('正在初始化…请稍候再点'); return; }
  var b = $('fbBtn'), label = b.textContent;
  b.disabled = true;
  b.textContent = '发送中…';
  try {
    var r = await withBusy('正在提交…', function () {
      return window.deskhost.api.feedback_send($('fbInd').value, need, $('fbContact').value);
    });
    if (r && r.ok) {
      toast('✅ ' + r.msg);
      closeFb();
      $('fbNeed').value = '';
    } else {
      fbFailed((r && r.msg) || '没发出去', (r && r.mail) || $('fbMail').textContent);
    }
  } catch (e) {
    fbFailed('没发出去', $('fbMail').textContent);
  } finally {
    b.disabled = false;
    b.textContent = label;
  }
}
renderWall();
// The first frame on screen, for the painted-time benchmark.
requestAnimationFrame(function () { requestAnimationFrame(function () { window.__suihPainted = performance.now(); }); });
</script>
</body>
</html>
)HTML";

// Assembles the page once and fills in each placeholder's first occurrence.
std::string build_home() {
    // HOME_HEAD ends after </head>, HOME_BODY opens <body> and HOME_SCRIPT closes </body></html>,
    // so the parts form a document only in this order.
    std::string html = std::string(HOME_HEAD) + HOME_BODY + HOME_SCRIPT;
    auto put = [&html](const std::string& key, const std::string& value) {
        // Only the first occurrence is replaced; each key appears exactly once, in HOME_BODY.
        std::size_t at = html.find(key);
        // When a key is absent, the page keeps the key's own text.
        if (at != std::string::npos) {
            html.replace(at, key.size(), value);
        }
    };
    // Fills the name in the feedback dialog's direct-contact line.
    put("@@FEEDBACK_NAME@@", FEEDBACK_NAME);
    put("@@FEEDBACK_EMAIL@@", FEEDBACK_EMAIL);
    return html;
}

}  // namespace

// Built on the first call and kept for the whole process; a function-local static is initialised
// only once, even when several threads make that first call together.
const std::string& _home_html() {
    static const std::string html = build_home();
    return html;
}

}  // namespace suiheng::app
