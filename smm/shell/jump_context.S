// Saved register context of the driver: SaveJumpContext / ResumeJumpContext.
//
// Both routines use the x64 EFIAPI convention on every build (context in RCX,
// value in RDX) and save exactly what that convention makes callee-saved:
// RBX, RBP, RDI, RSI, R12-R15, RSP, MXCSR and XMM6-XMM15. The shadow-stack
// work goes through the platform functions ReadCr4, ReadShadowStackPointer
// and IncrementShadowStackPointer, which act on the shadow stack of the
// routine that calls them.

// JumpContext field offsets.
#define CTX_RBX   0
#define CTX_RSP   8
#define CTX_RBP   16
#define CTX_RDI   24
#define CTX_RSI   32
#define CTX_R12   40
#define CTX_R13   48
#define CTX_R14   56
#define CTX_R15   64
#define CTX_RIP   72
#define CTX_MXCSR 80
#define CTX_XMM6  88
#define CTX_SSP   248

#define CR4_CET_BIT 23

    .text

// UINTN EFIAPI SaveJumpContext(JumpContext *Context)
    .globl SaveJumpContext
#ifdef __ELF__
    .type SaveJumpContext, @function
#endif
    .p2align 4
SaveJumpContext:
    movq    $0, CTX_SSP(%rcx)
    cmpl    $0, ShadowStackControl(%rip)
    je      .Lsave_registers

    // The platform calls may clobber RCX; RSP is 16-byte aligned after the
    // push, then 32 bytes of home space for the callee.
    pushq   %rcx
    subq    $32, %rsp
    call    ReadCr4
    btq     $CR4_CET_BIT, %rax
    jnc     .Lsave_shadow_done
    // This call is left by a jump, never by RET: drop its shadow-stack entry
    // now so the shadow stack matches the stack after the jump.
    movl    $1, %ecx
    call    IncrementShadowStackPointer
    call    ReadShadowStackPointer
    movq    32(%rsp), %rcx
    movq    %rax, CTX_SSP(%rcx)
.Lsave_shadow_done:
    addq    $32, %rsp
    popq    %rcx

.Lsave_registers:
    movq    %rbx, CTX_RBX(%rcx)
    leaq    8(%rsp), %rax             // the caller's RSP once this call is gone
    movq    %rax, CTX_RSP(%rcx)
    movq    %rbp, CTX_RBP(%rcx)
    movq    %rdi, CTX_RDI(%rcx)
    movq    %rsi, CTX_RSI(%rcx)
    movq    %r12, CTX_R12(%rcx)
    movq    %r13, CTX_R13(%rcx)
    movq    %r14, CTX_R14(%rcx)
    movq    %r15, CTX_R15(%rcx)
    movq    (%rsp), %rdx              // resume address: the return address
    movq    %rdx, CTX_RIP(%rcx)
    movq    $0, CTX_MXCSR(%rcx)
    stmxcsr CTX_MXCSR(%rcx)
    movdqu  %xmm6,  CTX_XMM6 + 0x00(%rcx)
    movdqu  %xmm7,  CTX_XMM6 + 0x10(%rcx)
    movdqu  %xmm8,  CTX_XMM6 + 0x20(%rcx)
    movdqu  %xmm9,  CTX_XMM6 + 0x30(%rcx)
    movdqu  %xmm10, CTX_XMM6 + 0x40(%rcx)
    movdqu  %xmm11, CTX_XMM6 + 0x50(%rcx)
    movdqu  %xmm12, CTX_XMM6 + 0x60(%rcx)
    movdqu  %xmm13, CTX_XMM6 + 0x70(%rcx)
    movdqu  %xmm14, CTX_XMM6 + 0x80(%rcx)
    movdqu  %xmm15, CTX_XMM6 + 0x90(%rcx)
    // Leave by a jump: with its shadow-stack entry dropped, a RET would fault.
    xorl    %eax, %eax
    addq    $8, %rsp
    jmpq    *%rdx
#ifdef __ELF__
    .size SaveJumpContext, . - SaveJumpContext
#endif

// VOID EFIAPI ResumeJumpContext(JumpContext *Context, UINTN Value)
    .globl ResumeJumpContext
#ifdef __ELF__
    .type ResumeJumpContext, @function
#endif
    .p2align 4
ResumeJumpContext:
    cmpl    $0, ShadowStackControl(%rip)
    je      .Lrestore_registers

    // Two pushes leave RSP 8 mod 16; 40 bytes make it aligned with home space.
    pushq   %rcx
    pushq   %rdx
    subq    $40, %rsp
    call    ReadCr4
    btq     $CR4_CET_BIT, %rax
    jnc     .Lresume_shadow_done
    // Unwind the shadow stack to the saved pointer: (saved - current) / 8
    // entries, the frames between the save and here.
    call    ReadShadowStackPointer
    movq    48(%rsp), %rcx
    movq    CTX_SSP(%rcx), %rcx
    subq    %rax, %rcx
    shrq    $3, %rcx
    call    IncrementShadowStackPointer
.Lresume_shadow_done:
    addq    $40, %rsp
    popq    %rdx
    popq    %rcx

.Lrestore_registers:
    movq    CTX_RBX(%rcx), %rbx
    movq    CTX_RBP(%rcx), %rbp
    movq    CTX_RDI(%rcx), %rdi
    movq    CTX_RSI(%rcx), %rsi
    movq    CTX_R12(%rcx), %r12
    movq    CTX_R13(%rcx), %r13
    movq    CTX_R14(%rcx), %r14
    movq    CTX_R15(%rcx), %r15
    ldmxcsr CTX_MXCSR(%rcx)
    movdqu  CTX_XMM6 + 0x00(%rcx), %xmm6
    movdqu  CTX_XMM6 + 0x10(%rcx), %xmm7
    movdqu  CTX_XMM6 + 0x20(%rcx), %xmm8
    movdqu  CTX_XMM6 + 0x30(%rcx), %xmm9
    movdqu  CTX_XMM6 + 0x40(%rcx), %xmm10
    movdqu  CTX_XMM6 + 0x50(%rcx), %xmm11
    movdqu  CTX_XMM6 + 0x60(%rcx), %xmm12
    movdqu  CTX_XMM6 + 0x70(%rcx), %xmm13
    movdqu  CTX_XMM6 + 0x80(%rcx), %xmm14
    movdqu  CTX_XMM6 + 0x90(%rcx), %xmm15
    movq    CTX_RSP(%rcx), %rsp
    movq    %rdx, %rax
    jmpq    *CTX_RIP(%rcx)
#ifdef __ELF__
    .size ResumeJumpContext, . - ResumeJumpContext
    .section .note.GNU-stack, "", @progbits
#endif
