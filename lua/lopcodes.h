// Instruction layout and the 39 opcodes shared by the code generator, the machine and chunks.
#ifndef TB_LUA_LOPCODES_H
#define TB_LUA_LOPCODES_H

#include "lua/llimits.h"

// Layout: opcode bits 0-5, C bits 6-14, B bits 15-23, A bits 24-31; Bx is B and C together.
enum OpMode { iABC, iABx, iAsBx };

#define SIZE_C 9
#define SIZE_B 9
#define SIZE_Bx (SIZE_C + SIZE_B)
#define SIZE_A 8
#define SIZE_OP 6

#define POS_C SIZE_OP
#define POS_B (POS_C + SIZE_C)
#define POS_Bx POS_C
#define POS_A (POS_B + SIZE_B)

#define MAXARG_Bx ((1 << SIZE_Bx) - 1)
#define MAXARG_sBx (MAXARG_Bx >> 1)
#define MAXARG_A ((1 << SIZE_A) - 1)
#define MAXARG_B ((1 << SIZE_B) - 1)
#define MAXARG_C ((1 << SIZE_C) - 1)

// Mask with n 1 bits at position p / with n 0 bits at position p.
#define MASK1(n, p) ((~((~(Instruction)0) << (n))) << (p))
#define MASK0(n, p) (~MASK1(n, p))

#define GET_OPCODE(i) (cast(OpCode, (i) & MASK1(SIZE_OP, 0)))
#define SET_OPCODE(i, o) ((i) = (((i) & MASK0(SIZE_OP, 0)) | cast(Instruction, o)))

#define GETARG_A(i) (cast(int, (i) >> POS_A))
#define SETARG_A(i, u) ((i) = (((i) & MASK0(SIZE_A, POS_A)) | ((cast(Instruction, u) << POS_A) & MASK1(SIZE_A, POS_A))))

#define GETARG_B(i) (cast(int, ((i) >> POS_B) & MASK1(SIZE_B, 0)))
#define SETARG_B(i, b) ((i) = (((i) & MASK0(SIZE_B, POS_B)) | ((cast(Instruction, b) << POS_B) & MASK1(SIZE_B, POS_B))))

#define GETARG_C(i) (cast(int, ((i) >> POS_C) & MASK1(SIZE_C, 0)))
#define SETARG_C(i, b) ((i) = (((i) & MASK0(SIZE_C, POS_C)) | ((cast(Instruction, b) << POS_C) & MASK1(SIZE_C, POS_C))))

#define GETARG_Bx(i) (cast(int, ((i) >> POS_Bx) & MASK1(SIZE_Bx, 0)))
#define SETARG_Bx(i, b) ((i) = (((i) & MASK0(SIZE_Bx, POS_Bx)) | ((cast(Instruction, b) << POS_Bx) & MASK1(SIZE_Bx, POS_Bx))))

#define GETARG_sBx(i) (GETARG_Bx(i) - MAXARG_sBx)
#define SETARG_sBx(i, b) SETARG_Bx((i), cast(unsigned int, (b) + MAXARG_sBx))

#define CREATE_ABC(o, a, b, c) \
  (cast(Instruction, o) | (cast(Instruction, a) << POS_A) | (cast(Instruction, b) << POS_B) | (cast(Instruction, c) << POS_C))
#define CREATE_ABx(o, a, bc) (cast(Instruction, o) | (cast(Instruction, a) << POS_A) | (cast(Instruction, bc) << POS_Bx))

// Value meaning "no register" in OP_TEST-like places.
#define NO_REG MAXARG_A

// R(x) register, Kst(x) constant, RK(x) register or constant (x >= MAXSTACK).
typedef enum {
  OP_MOVE,       // 0  A B      R(A) := R(B)
  OP_LOADK,      // 1  A Bx     R(A) := Kst(Bx)
  OP_LOADBOOL,   // 2  A B C    R(A) := (Bool)B; if (C) pc++
  OP_LOADNIL,    // 3  A B      R(A) := ... := R(B) := nil
  OP_GETUPVAL,   // 4  A B      R(A) := UpValue[B]
  OP_GETGLOBAL,  // 5  A Bx     R(A) := Gbl[Kst(Bx)]
  OP_GETTABLE,   // 6  A B C    R(A) := R(B)[RK(C)]
  OP_SETGLOBAL,  // 7  A Bx     Gbl[Kst(Bx)] := R(A)
  OP_SETUPVAL,   // 8  A B      UpValue[B] := R(A)
  OP_SETTABLE,   // 9  A B C    R(A)[RK(B)] := RK(C)
  OP_NEWTABLE,   // 10 A B C    R(A) := {} (array size fb2int(B), hash size 2^C)
  OP_SELF,       // 11 A B C    R(A+1) := R(B); R(A) := R(B)[RK(C)]
  OP_ADD,        // 12 A B C    R(A) := RK(B) + RK(C)
  OP_SUB,        // 13
  OP_MUL,        // 14
  OP_DIV,        // 15
  OP_BAND,       // 16 A B C    R(A) := RK(B) & RK(C)
  OP_BOR,        // 17 A B C    R(A) := RK(B) | RK(C)
  OP_SHL,        // 18 A B C    R(A) := RK(B) << RK(C)
  OP_SHR,        // 19 A B C    R(A) := RK(B) >> RK(C) (logical)
  OP_POW,        // 20 A B C    numbers: R(A) := RK(B) xor RK(C); else the power fallback
  OP_UNM,        // 21 A B      R(A) := -R(B)
  OP_NOT,        // 22 A B      R(A) := not R(B)
  OP_CONCAT,     // 23 A B C    R(A) := R(B).. ... ..R(C)
  OP_JMP,        // 24 sBx      pc += sBx
  OP_EQ,         // 25 A B C    if ((RK(B) == RK(C)) ~= A) then pc++
  OP_LT,         // 26 A B C    if ((RK(B) <  RK(C)) ~= A) then pc++
  OP_LE,         // 27 A B C    if ((RK(B) <= RK(C)) ~= A) then pc++
  OP_TEST,       // 28 A B C    if (R(B) <=> C) then R(A) := R(B) else pc++
  OP_CALL,       // 29 A B C    R(A), ... ,R(A+C-2) := R(A)(R(A+1), ... ,R(A+B-1))
  OP_TAILCALL,   // 30 A B C    return R(A)(R(A+1), ... ,R(A+B-1))
  OP_RETURN,     // 31 A B      return R(A), ... ,R(A+B-2)
  OP_FORLOOP,    // 32 A sBx    R(A)+=R(A+2); if R(A) <?= R(A+1) then pc+=sBx
  OP_TFORLOOP,   // 33 A C      R(A+2), ... ,R(A+2+C) := R(A)(R(A+1), R(A+2)); if R(A+2) ~= nil then pc++
  OP_TFORPREP,   // 34 A sBx    if type(R(A)) == table then R(A+1):=R(A), R(A):=next; pc+=sBx
  OP_SETLIST,    // 35 A Bx     R(A)[Bx-Bx%FPF+i] := R(A+i), 1 <= i <= Bx%FPF+1
  OP_SETLISTO,   // 36 A Bx     the same up to the top
  OP_CLOSE,      // 37 A        close all variables in the stack up to (>=) R(A)
  OP_CLOSURE     // 38 A Bx     R(A) := closure(KPROTO[Bx], R(A), ... ,R(A+n))
} OpCode;

#define NUM_OPCODES (cast(int, OP_CLOSURE) + 1)

// Operand-mode bits of luaP_opmodes: bits 0-1 the format, then these flags.
enum OpModeMask {
  OpModeBreg = 2,  // B is a register
  OpModeBrk,       // B is a register or constant
  OpModeCrk,       // C is a register or constant
  OpModesetA,      // instruction sets register A
  OpModeK,         // Bx is a constant
  OpModeT          // operator is a test
};

extern const lu_byte luaP_opmodes[NUM_OPCODES];

#define getOpMode(m) (cast(enum OpMode, luaP_opmodes[m] & 3))
#define testOpMode(m, b) (luaP_opmodes[m] & (1 << (b)))

extern const char* const luaP_opnames[NUM_OPCODES];

// Number of list items to accumulate before a SETLIST instruction.
#define LFIELDS_PER_FLUSH 32

#endif
