// The expression machine's dispatch loop. Every operation of lang/ops.def has
// a case here (the jump table is generated from that list, so an operation
// without a case does not compile); the common ones run in the loop, the
// others in the files exprvm.h names.
#include "interp/evalexpr.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "compiler/langdesc.h"
#include "interp/exprvm.h"

namespace vendrika {

namespace {

// The operation codes run from 0 to kOpCount - 1 without gaps, in order.
constexpr int32_t kOpCount = 0
#define OP(code, name, length) +1
#include "lang/ops.def"
#undef OP
    ;

constexpr bool densecodes() {
  int32_t next = 0;
  bool dense = true;
#define OP(code, name, length) dense = dense && code == next++;
#include "lang/ops.def"
#undef OP
  return dense;
}
static_assert(densecodes(), "operation codes must run 0, 1, 2, ... in lang/ops.def");

constexpr std::array<uint8_t, 256> makelengths() {
  std::array<uint8_t, 256> a{};
#define OP(code, name, length) a[code] = length;
#include "lang/ops.def"
#undef OP
  return a;
}
constexpr std::array<uint8_t, 256> kOpLengths = makelengths();

// Length table: the language description's when it has a whole one, else
// the machine's own.
const uint8_t* lengthtable() {
  const uint8_t* t = langtable(LT_OPLENGTHS);
  if (t && langdesc.body && t + kOpCount <= rtptr<uint8_t>(langdesc.body) + langdesc.size) return t;
  return kOpLengths.data();
}

// The operations on two reals that the loop runs with an operand load.
inline bool isrealop(uint8_t op) { return op == 37 || op == 38 || op == 41 || op == 44; }

// l op r into v. A division by (nearly) zero gives 0, and false when the
// run option makes undefined arithmetic an error.
[[gnu::always_inline]] inline bool realop(uint8_t op, double l, double r, double& v) {
  switch (op) {
    case 37: v = l * r; return true;
    case 41: v = l + r; return true;
    case 44: v = l - r; return true;
    default:
      if (__builtin_expect(std::fabs(r) < kTol, 0)) {
        v = 0.0;
        return !exprstate().matherror;
      }
      v = l / r;
      return true;
  }
}

}  // namespace

double missingvalue(int32_t raw) {
  if (exprstate().special) exprstate().missingcode = std::max(exprstate().missingcode, raw);
  return 0.0;
}

int32_t oplength(const uint8_t* p, const uint8_t* end) {
  if (p >= end) return 0;
  uint8_t op = *p;
  if (op >= kOpCount) return 0;
  int32_t n = lengthtable()[op];
  if (n) return p + n <= end ? n : 0;
  if (op == 28) n = p + 2 <= end ? 2 + p[1] : 0;
  else if (op == 100 || op == 133) {
    if (p + 5 > end) return 0;
    uint32_t c = getu32(p + 1);
    if (c > 0x10000) return 0;
    n = 5 + 4 * int32_t(c);
  } else {
    return 0;
  }
  return n && p + n <= end ? n : 0;
}

uint32_t evalexpr() {
  tWorkState& w = workstate();
  tExprState& x = exprstate();
  const tArea& data = w.dataarea;
  // The arena is reserved once and never moves: its base is asked for once.
  static char* const ab = arenabase();
  auto addr = [](const uint8_t* p) { return uint32_t(reinterpret_cast<const char*>(p) - ab); };
  uint8_t* const dbase = reinterpret_cast<uint8_t*>(ab + data.base);

  tVm vm;
  vm.codeend = reinterpret_cast<uint8_t*>(ab + w.codearea.base) + 4 * int64_t(w.codearea.words);
  vm.cells = reinterpret_cast<int32_t*>(dbase);
  vm.lo = dbase + 4 * int64_t(std::max(0, data.fill));
  vm.hi = vm.lo + kStackBytes;
  vm.limit = w.datalimit;
  vm.exprstart = reinterpret_cast<uint8_t*>(ab + x.exprptr) + 4;
  vm.sp = vm.hi;
  bool skip = true;  // an error exit moves the expression pointer to the end
  tFlow flow = tFlow::next;
  uint8_t op = 0;

  static void* const kCases[kOpCount] = {
#define OP(code, name, length) &&op_##name,
#include "lang/ops.def"
#undef OP
  };

  // The next operation: stop at the end of the code area or at a code the
  // machine does not know.
#define vmdispatch()                                                   \
  do {                                                                 \
    if (__builtin_expect(vm.pc >= vm.codeend || *vm.pc >= kOpCount, 0)) \
      goto badop;                                                      \
    op = *vm.pc++;                                                     \
    goto* kCases[op];                                                  \
  } while (0)
  // An operation of another file works on the machine's state itself.
#define vmcall(...)                     \
  do {                                  \
    vm.op = op;                         \
    flow = __VA_ARGS__;                 \
    if (flow != tFlow::next) goto stop; \
    vmdispatch();                       \
  } while (0)
#define vmtry(call) \
  if (__builtin_expect(!(call), 0)) goto fail

  if (!w.codearea.region().holds(x.exprptr, 5)) {
    setmsg(kErrUnknownOp);
    return addr(vm.hi);
  }
  // The stack must stay below the work blocks cut from the data area's top.
  if (vm.hi > dbase + 4 * (int64_t(data.top) + 1)) {
    vm.sp = vm.lo;
    setmsg(kErrStackFull);
    goto fail;
  }

  if (x.resumestate == 0) {
    vm.pc = vm.exprstart;
    x.missingcode = 0;
    x.basedepth = 0;
    w.dimcount = 0;
    w.dimbase = 1;
  } else {
    int32_t resume = x.resumestate;
    vm.pc = rtptr<uint8_t>(x.savedpc);
    vm.sp = rtptr<uint8_t>(x.savedsp);
    x.resumestate = 0;
    if (!vm.pc || vm.pc < vm.exprstart || vm.pc >= vm.codeend || vm.sp < vm.lo || vm.sp > vm.hi) {
      setmsg(kErrUnknownOp);
      goto fail;
    }
    vmcall(xresume(vm, resume));
  }
  vmdispatch();

  // ---- no operation ------------------------------------------------------
op_nop:
op_nop5:
op_nop8:
op_nop171:
op_nop173:
op_nop175:
op_nop176:
op_nop177:
op_nop180:
op_nop181:
op_nop199:
op_nop214:
  vmdispatch();
op_modvarlist:
op_return:
  // Module-variable list items: the compiler writes the item's word behind
  // them and nothing reads it here.
  vm.pc += 4;
  vmdispatch();
op_langprop:
op_member:
op_memberstore:
  // Properties and dataset members have no storage the machine can reach.
  vm.pc += 4;
  setmsg(kErrNoService);
  goto fail;
op_end:
  x.exprptr = addr(vm.pc);
  return addr(vm.sp);

  // ---- immediates and constants ------------------------------------------
op_pushint:
op_pushref:
  if (vm.pc[4] == 61) {
    // An index followed by a real load: the common operand, in one step.
    // When an operation on two reals follows, that runs in the same step on
    // the value below; when a second such operand and an operation follow,
    // both operands and the operation do (and one more operation on the
    // value below). The loaded values never go through the stack, and every
    // check is made as the separate operations would make it.
    int32_t i = ldi32(vm.pc);
    vmtry(vm.cellsok(i, 1));
    double r = vm.cellvalue(vm.cells[i]);
    uint8_t* q = vm.pc + 5;  // behind the load
    if (q < vm.codeend && isrealop(q[0])) {
      vmtry(vm.room(8));
      vmtry(vm.holds(8));
      vm.pc = q + 1;
      double v;
      bool ok = realop(q[0], ldf64(vm.sp), r, v);
      stf64(vm.sp, v);
      if (!ok) goto matherror;
      vmdispatch();
    }
    if (q + 7 <= vm.codeend && q[0] == 25 && q[5] == 61 && isrealop(q[6])) {
      vmtry(vm.room(8));
      int32_t j = ldi32(q + 1);
      vmtry(vm.cellsok(j, 1));
      double b = vm.cellvalue(vm.cells[j]);
      vmtry(vm.room(16));
      vm.pc = q + 7;
      double v;
      if (!realop(q[6], r, b, v)) {
        vm.sp -= 8;
        stf64(vm.sp, v);
        goto matherror;
      }
      // A further operation takes that value with the one below.
      if (vm.pc < vm.codeend && isrealop(*vm.pc)) {
        vmtry(vm.holds(8));
        bool ok = realop(*vm.pc++, ldf64(vm.sp), v, v);
        stf64(vm.sp, v);
        if (!ok) goto matherror;
        vmdispatch();
      }
      vm.sp -= 8;
      stf64(vm.sp, v);
      vmdispatch();
    }
    vm.pc = q;
    vmtry(vm.pushreal(r));
    vmdispatch();
  }
op_pushformat:
op_pushentry:
  vmtry(vm.pushint(ldi32(vm.pc)));
  vm.pc += 4;
  vmdispatch();
op_pushreal:
  vmtry(vm.pushreal(double(ldf32(vm.pc))));
  vm.pc += 4;
  vmdispatch();
op_settop:
  vmtry(vm.holds(4));
  stu32(vm.sp, ldu32(vm.pc));
  vm.pc += 4;
  vmdispatch();
op_pushzero:
  vmtry(vm.pushreal(0.0));
  vmdispatch();
op_pushlow:
  vmtry(vm.pushreal(-1e300));
  vmdispatch();
op_pushhigh:
  vmtry(vm.pushreal(1e300));
  vmdispatch();
op_pushone:
  vmtry(vm.pushreal(1.0));
  vmdispatch();
op_pushtext: vmcall(xpushtext(vm));
op_pushkeyword: vmcall(xpushkeyword(vm));

  // ---- conversions -------------------------------------------------------
op_intreal:
op_intreal2: {
  int32_t v;
  vmtry(vm.popint(v));
  vmtry(vm.pushreal(double(v)));
  vmdispatch();
}
op_intbool:
op_intbool2:
  vmtry(vm.holds(4));
  stu32(vm.sp, ldi32(vm.sp) ? 1 : 0);
  vmdispatch();
op_realint:
op_realint2:
op_realint3: {
  double v;
  vmtry(vm.popreal(v));
  vmtry(vm.pushint(toint(std::trunc(v))));
  vmdispatch();
}
op_realbool: {
  double v;
  vmtry(vm.popreal(v));
  vmtry(vm.pushint(std::fabs(v) > kTol ? 1 : 0));
  vmdispatch();
}
op_textreal:
op_textname:
op_textdate:
op_textbool: vmcall(xtextreal(vm));
op_realtext: vmcall(xrealtext(vm));
op_realcents: vmcall(xrealcents(vm));
op_nametext: vmcall(xnametext(vm));
op_namenumber: vmcall(xnamenumber(vm));
op_datetext: vmcall(xdatetext(vm));
op_centstext: vmcall(xcentstext(vm));
op_booltext: vmcall(xbooltext(vm));
op_boolcode: vmcall(xboolcode(vm));
op_errnumber:
op_errstatus: vmcall(xerrnumber(vm));
op_centsreal: vmcall(xcentsreal(vm));
op_inttext: vmcall(xinttext(vm));
op_firstchar: vmcall(xfirstchar(vm));
op_chartext: vmcall(xchartext(vm));
op_textlength: vmcall(xtextlength(vm));

  // ---- arithmetic, logic, comparisons -------------------------------------
  // Integer operations wrap; the word on top is the right operand.
#define vmintop(expr)                                     \
  {                                                       \
    int32_t r;                                            \
    vmtry(vm.popint(r));                                  \
    vmtry(vm.holds(4));                                   \
    uint32_t l = ldu32(vm.sp);                            \
    stu32(vm.sp, (expr));                                 \
    vmdispatch();                                         \
  }
#define vmrealop(expr)                                    \
  {                                                       \
    double r;                                             \
    vmtry(vm.popreal(r));                                 \
    vmtry(vm.holds(8));                                   \
    double l = ldf64(vm.sp);                              \
    stf64(vm.sp, (expr));                                 \
    vmdispatch();                                         \
  }
#define vmtest(cond)                                      \
  {                                                       \
    vmtry(vm.holds(4));                                   \
    int32_t v = ldi32(vm.sp);                             \
    stu32(vm.sp, (cond) ? 1u : 0u);                       \
    vmdispatch();                                         \
  }
op_notint: vmtest(v == 0);
op_negint:
op_negint2:
  vmtry(vm.holds(4));
  stu32(vm.sp, 0u - ldu32(vm.sp));
  vmdispatch();
op_negreal:
  vmtry(vm.holds(8));
  stf64(vm.sp, -ldf64(vm.sp));
  vmdispatch();
op_mulint:
op_mulint2: vmintop(l * uint32_t(r));
op_addint:
op_addint2: vmintop(l + uint32_t(r));
op_subint:
op_subint2:
op_subint3: vmintop(l - uint32_t(r));
op_bitand: vmintop(l & uint32_t(r));
op_bitor: vmintop(l | uint32_t(r));
op_cmpint: vmintop(uint32_t(int32_t(l) < r ? -1 : int32_t(l) > r ? 1 : 0));
op_mulreal: vmrealop(l * r);
op_addreal:
op_addreal2: vmrealop(l + r);
op_subreal: vmrealop(l - r);
op_eqreal: vmrealop(l == r ? 1.0 : 0.0);
op_divreal: {
  double r, v;
  vmtry(vm.popreal(r));
  vmtry(vm.holds(8));
  bool ok = realop(38, ldf64(vm.sp), r, v);
  stf64(vm.sp, v);
  if (!ok) goto matherror;
  vmdispatch();
}
op_cmpreal: {
  double r, l;
  vmtry(vm.popreal(r));
  vmtry(vm.popreal(l));
  vmtry(vm.pushint(l + kTol < r ? -1 : l - kTol > r ? 1 : 0));
  vmdispatch();
}
op_iseq: vmtest(v == 0);
op_isne: vmtest(v != 0);
op_isgt: vmtest(v > 0);
op_isge: vmtest(v >= 0);
op_isle: vmtest(v <= 0);
op_islt: vmtest(v < 0);
#undef vmintop
#undef vmrealop
#undef vmtest
op_power: vmcall(xpower(vm));
op_cmptext:
op_eqtext: vmcall(xcmptext(vm));

  // ---- mathematical functions and texts ----------------------------------
op_min:
op_max: vmcall(xminmax(vm));
op_abs:
op_ln:
op_log10:
op_exp:
op_floor:
op_sqrt:
op_cos:
op_sin:
op_tan:
op_cot:
op_atan:
op_asin:
op_acos:
op_round: vmcall(xmath(vm));
op_interpolate: vmcall(xinterpolate(vm));
op_random: vmcall(xrandom(vm));
op_concat: vmcall(xconcat(vm));
op_cuttext: vmcall(xcuttext(vm));
op_charpicture: vmcall(xcharpicture(vm));
op_numpicture: vmcall(xnumpicture(vm));
op_substr: vmcall(xsubstr(vm));
op_upper:
op_lower:
op_ltrim:
op_rtrim:
op_trim: vmcall(xcasetrim(vm));
op_index:
op_rindex: vmcall(xindex(vm));

  // ---- cells: loads and stores -------------------------------------------
op_loadint59:
op_loadint60:
op_loadint62:
op_loadint63:
op_loadint64:
op_loadint65: {
  vmtry(vm.holds(4));
  int32_t i = ldi32(vm.sp);
  vmtry(vm.cellsok(i, 1));
  stu32(vm.sp, uint32_t(vm.cells[i]));
  vmdispatch();
}
op_loadreal: {
  int32_t i;
  vmtry(vm.popint(i));
  vmtry(vm.cellsok(i, 1));
  vmtry(vm.pushcell(vm.cells[i]));
  vmdispatch();
}
op_storeint102:
op_storeint103:
op_storeint105:
op_storeint106:
op_storeint107:
op_storeint108: {
  int32_t v, i;
  vmtry(vm.popint(v));
  vmtry(vm.popint(i));
  vmtry(vm.cellsok(i, 1));
  vm.cells[i] = v;
  vmdispatch();
}
op_storereal: {
  double v;
  int32_t i;
  vmtry(vm.popreal(v));
  vmtry(vm.popint(i));
  vmtry(vm.cellsok(i, 1));
  if (x.missingcode) {
    vm.cells[i] = x.missingcode;
    x.missingcode = 0;
  } else {
    stf32(vm.cells + i, float(v));
  }
  vmdispatch();
}
op_loadtext: vmcall(xloadtext(vm));
op_storetext: vmcall(xstoretext(vm));
op_itemindex: vmcall(xitemindex(vm));
op_diskloadtext:
op_diskloadint67:
op_diskloadint68:
op_diskloadreal:
op_diskloadword:
op_diskloadint71:
op_diskloadint72:
op_diskloadint73: vmcall(xdiskload(vm));
op_diskstoretext:
op_diskstoreint110:
op_diskstoreint111:
op_diskstorereal:
op_diskstoreword:
op_diskstoreint114:
op_diskstoreint115:
op_diskstoreint116: vmcall(xdiskstore(vm));
op_varratio: vmcall(xvarratio(vm));
op_dimelement:
op_dimelement2: vmcall(xdimelement(vm));
op_firstmember:
op_firstmember2: vmcall(xfirstmember(vm));
op_membercount: vmcall(xmembercount(vm));
op_celladdr:
op_celladdr2: vmcall(xcelladdr(vm));
op_modvar: vmcall(xmodvar(vm));
op_fileexists:
op_fileremove: vmcall(xfileexists(vm));
op_openfiledef: vmcall(xopenfiledef(vm));
op_release:
op_releaseall: vmcall(xrelease(vm));
op_basename:
op_dirname:
op_extension: vmcall(xfilenamepart(vm));

  // ---- subscripts, sets, set loops, condition value ----------------------
op_subscript143:
op_subscript144:
op_subscript150:
op_subscript168: {
  // Element offset: the index below times the stride on top, onto the base.
  int32_t a, b;
  vmtry(vm.popint(a));
  vmtry(vm.popint(b));
  vmtry(vm.holds(4));
  stu32(vm.sp, ldu32(vm.sp) + (uint32_t(b) - 1u) * uint32_t(a));
  vmdispatch();
}
op_checksubs: {
  int32_t e = vm.operand();
  // Subscripts in range pass with a compare each; anything else is reported
  // dimension by dimension.
  // The dictionary's words read directly: this runs for every computed
  // subscript.
  const tArea& d = w.dictionary;
  const int32_t* dict = reinterpret_cast<const int32_t*>(ab + d.base);
  int32_t n = e > 0 && d.holds(e + 6) ? dict[e + 6] : 0;
  bool inrange = n >= 1 && n <= tWorkState::kMaxDims && d.holds(e + 7, n) && vm.sp + 4 * n <= vm.hi;
  for (int32_t j = 1; inrange && j <= n; ++j) {
    int32_t v = ldi32(vm.sp + 4 * (n - j)), dim = dict[e + 6 + j];
    int32_t extent = dim < 0 ? -dim : dim == 0 ? 1 : d.holds(dim + 1) ? dict[dim + 1] : 0;
    inrange = v >= 1 && v <= extent;
  }
  if (inrange) vmdispatch();
  vmcall(xchecksubs(vm, e));
}
op_loophead: vmcall(xloophead(vm));
op_loopnext: vmcall(xloopnext(vm));
op_setfill:
op_setclear: vmcall(xsetfill(vm));
op_setadd: vmcall(xsetadd(vm));
op_setrange: vmcall(xsetrange(vm));
op_setin: vmcall(xsetin(vm));
op_condint: {
  int32_t v;
  vmtry(vm.popint(v));
  x.condvalue = v;
  vmdispatch();
}
op_condreal: {
  double v;
  vmtry(vm.popreal(v));
  x.condvalue = v;
  vmdispatch();
}
op_readonly:
  x.readonlyopen = 1;
  vmdispatch();

  // ---- windows, menus, pick lists, sessions, tools, families -------------
op_menudef: vmcall(xmenudef(vm));
op_menuscreen: vmcall(xmenuscreen(vm, false));
op_windowclose: vmcall(xwindowclose(vm));
op_windowrole: vmcall(xwindowrole(vm));
op_pickelements: vmcall(xpickelements(vm, false));
op_picknames: vmcall(xpicknames(vm, false));
op_pickfile: vmcall(xpickfile(vm, false));
op_picklines: vmcall(xpicklines(vm, false));
op_cmdwindow: vmcall(xcmdwindow(vm));
op_sendsession: vmcall(xsendsession(vm));
op_screenbuild: vmcall(xscreenbuild(vm));
op_elementindex: vmcall(xelementindex(vm));
op_closewindow: vmcall(xclosewindow(vm));
op_statustext: vmcall(xstatustext(vm));
op_reshandle: vmcall(xreshandle(vm));
op_writeprogram: vmcall(xwriteprogram(vm));
op_writeobject:
op_writeobject2: vmcall(xwriteobject(vm));
op_designer: vmcall(xdesigner(vm));
op_dumpwords: vmcall(xdumpwords(vm));
op_memstats: vmcall(xmemstats(vm));
op_refreshvars: vmcall(xrefreshvars(vm));
op_family185:
op_enggui:
op_engstore:
op_engos:
op_family189:
op_engfile:
op_family191:
op_family192:
op_family193:
op_engscreen:
op_engerror:
op_engdata:
op_engmisc:
op_family198:
op_engnet:
op_engprocstub:
op_engsearch:
op_engproc:
op_engnone:
op_family205:
op_engtip:
op_engsys: vmcall(xfamily(vm));

matherror:
  setmsg(kErrMath);
  goto fail;

op_unknown210:
badop:
  setmsg(kErrUnknownOp);
  skip = false;
  goto fail;

stop:
  if (flow == tFlow::suspend) {
    x.savedpc = addr(vm.pc);
    x.savedsp = addr(vm.sp);
    return addr(vm.sp);
  }

fail:
  if (skip) {
    // Walk the expression from its start to its 120 so the statement after
    // it can run.
    for (uint8_t* q = vm.exprstart; q < vm.codeend;) {
      if (*q == 120) {
        x.exprptr = addr(q + 1);
        break;
      }
      int32_t len = oplength(q, vm.codeend);
      if (len == 0) break;
      q += len;
    }
  }
  return addr(std::clamp(vm.sp, vm.lo, vm.hi));
#undef vmdispatch
#undef vmcall
#undef vmtry
}

}  // namespace vendrika
