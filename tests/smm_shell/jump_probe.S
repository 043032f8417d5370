// ProbeSaveResume (see jump_probe.h). EFIAPI: RCX context, RDX register set
// to load, R8 result record, R9 descend function.

#define SET_RBX   0
#define SET_RBP   8
#define SET_RDI   16
#define SET_RSI   24
#define SET_R12   32
#define SET_R13   40
#define SET_R14   48
#define SET_R15   56
#define SET_MXCSR 64
#define SET_XMM6  72
#define RES_RSP_BEFORE  232
#define RES_RSP_AFTER   240
#define RES_FIRST       248
#define RES_SECOND      256
#define RES_RETURNED    264
#define RES_SEEN_FIRST  272

// Frame below the eight pushes: home space 0-31, arguments 32-63, the
// caller's MXCSR at 64, scratch at 72, the caller's XMM6-XMM15 at 80-239.
#define F_CONTEXT 32
#define F_LOAD    40
#define F_RESULT  48
#define F_DESCEND 56
#define F_MXCSR   64
#define F_SCRATCH 72
#define F_XMM     80
#define FRAME     248

    .text
    .globl ProbeSaveResume
    .globl ProbeResumePoint
#ifdef __ELF__
    .type ProbeSaveResume, @function
#endif
ProbeSaveResume:
    pushq   %rbx
    pushq   %rbp
    pushq   %rdi
    pushq   %rsi
    pushq   %r12
    pushq   %r13
    pushq   %r14
    pushq   %r15
    subq    $FRAME, %rsp
    movq    %rcx, F_CONTEXT(%rsp)
    movq    %rdx, F_LOAD(%rsp)
    movq    %r8, F_RESULT(%rsp)
    movq    %r9, F_DESCEND(%rsp)
    stmxcsr F_MXCSR(%rsp)
    movdqu  %xmm6,  F_XMM + 0x00(%rsp)
    movdqu  %xmm7,  F_XMM + 0x10(%rsp)
    movdqu  %xmm8,  F_XMM + 0x20(%rsp)
    movdqu  %xmm9,  F_XMM + 0x30(%rsp)
    movdqu  %xmm10, F_XMM + 0x40(%rsp)
    movdqu  %xmm11, F_XMM + 0x50(%rsp)
    movdqu  %xmm12, F_XMM + 0x60(%rsp)
    movdqu  %xmm13, F_XMM + 0x70(%rsp)
    movdqu  %xmm14, F_XMM + 0x80(%rsp)
    movdqu  %xmm15, F_XMM + 0x90(%rsp)

    // Load the chosen values.
    movq    %rdx, %rax
    ldmxcsr SET_MXCSR(%rax)
    movdqu  SET_XMM6 + 0x00(%rax), %xmm6
    movdqu  SET_XMM6 + 0x10(%rax), %xmm7
    movdqu  SET_XMM6 + 0x20(%rax), %xmm8
    movdqu  SET_XMM6 + 0x30(%rax), %xmm9
    movdqu  SET_XMM6 + 0x40(%rax), %xmm10
    movdqu  SET_XMM6 + 0x50(%rax), %xmm11
    movdqu  SET_XMM6 + 0x60(%rax), %xmm12
    movdqu  SET_XMM6 + 0x70(%rax), %xmm13
    movdqu  SET_XMM6 + 0x80(%rax), %xmm14
    movdqu  SET_XMM6 + 0x90(%rax), %xmm15
    movq    SET_RBX(%rax), %rbx
    movq    SET_RBP(%rax), %rbp
    movq    SET_RDI(%rax), %rdi
    movq    SET_RSI(%rax), %rsi
    movq    SET_R12(%rax), %r12
    movq    SET_R13(%rax), %r13
    movq    SET_R14(%rax), %r14
    movq    SET_R15(%rax), %r15
    movq    %r8, %rax
    movq    %rsp, RES_RSP_BEFORE(%rax)
    movq    $0, RES_RETURNED(%rax)

    movq    F_CONTEXT(%rsp), %rcx
    call    SaveJumpContext
ProbeResumePoint:
    testq   %rax, %rax
    jnz     .Lsecond_return

    // First return: record it and the registers, overwrite every saved register with the
    // complement of its chosen value, MXCSR with its reset value, and go deep.
    movq    F_RESULT(%rsp), %rcx
    movq    %rax, RES_FIRST(%rcx)
    movq    %rbx, RES_SEEN_FIRST + SET_RBX(%rcx)
    movq    %rbp, RES_SEEN_FIRST + SET_RBP(%rcx)
    movq    %rdi, RES_SEEN_FIRST + SET_RDI(%rcx)
    movq    %rsi, RES_SEEN_FIRST + SET_RSI(%rcx)
    movq    %r12, RES_SEEN_FIRST + SET_R12(%rcx)
    movq    %r13, RES_SEEN_FIRST + SET_R13(%rcx)
    movq    %r14, RES_SEEN_FIRST + SET_R14(%rcx)
    movq    %r15, RES_SEEN_FIRST + SET_R15(%rcx)
    movq    $0, RES_SEEN_FIRST + SET_MXCSR(%rcx)
    stmxcsr RES_SEEN_FIRST + SET_MXCSR(%rcx)
    movdqu  %xmm6,  RES_SEEN_FIRST + SET_XMM6 + 0x00(%rcx)
    movdqu  %xmm7,  RES_SEEN_FIRST + SET_XMM6 + 0x10(%rcx)
    movdqu  %xmm8,  RES_SEEN_FIRST + SET_XMM6 + 0x20(%rcx)
    movdqu  %xmm9,  RES_SEEN_FIRST + SET_XMM6 + 0x30(%rcx)
    movdqu  %xmm10, RES_SEEN_FIRST + SET_XMM6 + 0x40(%rcx)
    movdqu  %xmm11, RES_SEEN_FIRST + SET_XMM6 + 0x50(%rcx)
    movdqu  %xmm12, RES_SEEN_FIRST + SET_XMM6 + 0x60(%rcx)
    movdqu  %xmm13, RES_SEEN_FIRST + SET_XMM6 + 0x70(%rcx)
    movdqu  %xmm14, RES_SEEN_FIRST + SET_XMM6 + 0x80(%rcx)
    movdqu  %xmm15, RES_SEEN_FIRST + SET_XMM6 + 0x90(%rcx)
    movq    F_LOAD(%rsp), %rax
    movq    SET_RBX(%rax), %rbx
    notq    %rbx
    movq    SET_RBP(%rax), %rbp
    notq    %rbp
    movq    SET_RDI(%rax), %rdi
    notq    %rdi
    movq    SET_RSI(%rax), %rsi
    notq    %rsi
    movq    SET_R12(%rax), %r12
    notq    %r12
    movq    SET_R13(%rax), %r13
    notq    %r13
    movq    SET_R14(%rax), %r14
    notq    %r14
    movq    SET_R15(%rax), %r15
    notq    %r15
    pcmpeqd %xmm0, %xmm0
    movdqa  %xmm0, %xmm6
    movdqa  %xmm0, %xmm7
    movdqa  %xmm0, %xmm8
    movdqa  %xmm0, %xmm9
    movdqa  %xmm0, %xmm10
    movdqa  %xmm0, %xmm11
    movdqa  %xmm0, %xmm12
    movdqa  %xmm0, %xmm13
    movdqa  %xmm0, %xmm14
    movdqa  %xmm0, %xmm15
    movl    $0x1F80, F_SCRATCH(%rsp)
    ldmxcsr F_SCRATCH(%rsp)
    movq    F_CONTEXT(%rsp), %rcx
    call    *F_DESCEND(%rsp)
    movq    F_RESULT(%rsp), %rcx
    movq    $1, RES_RETURNED(%rcx)
    xorl    %eax, %eax
    jmp     .Lfinish

.Lsecond_return:
    movq    F_RESULT(%rsp), %rcx
    movq    %rax, RES_SECOND(%rcx)
    movq    %rsp, RES_RSP_AFTER(%rcx)
    movq    %rbx, SET_RBX(%rcx)
    movq    %rbp, SET_RBP(%rcx)
    movq    %rdi, SET_RDI(%rcx)
    movq    %rsi, SET_RSI(%rcx)
    movq    %r12, SET_R12(%rcx)
    movq    %r13, SET_R13(%rcx)
    movq    %r14, SET_R14(%rcx)
    movq    %r15, SET_R15(%rcx)
    movq    $0, SET_MXCSR(%rcx)
    stmxcsr SET_MXCSR(%rcx)
    movdqu  %xmm6,  SET_XMM6 + 0x00(%rcx)
    movdqu  %xmm7,  SET_XMM6 + 0x10(%rcx)
    movdqu  %xmm8,  SET_XMM6 + 0x20(%rcx)
    movdqu  %xmm9,  SET_XMM6 + 0x30(%rcx)
    movdqu  %xmm10, SET_XMM6 + 0x40(%rcx)
    movdqu  %xmm11, SET_XMM6 + 0x50(%rcx)
    movdqu  %xmm12, SET_XMM6 + 0x60(%rcx)
    movdqu  %xmm13, SET_XMM6 + 0x70(%rcx)
    movdqu  %xmm14, SET_XMM6 + 0x80(%rcx)
    movdqu  %xmm15, SET_XMM6 + 0x90(%rcx)

.Lfinish:
    ldmxcsr F_MXCSR(%rsp)
    movdqu  F_XMM + 0x00(%rsp), %xmm6
    movdqu  F_XMM + 0x10(%rsp), %xmm7
    movdqu  F_XMM + 0x20(%rsp), %xmm8
    movdqu  F_XMM + 0x30(%rsp), %xmm9
    movdqu  F_XMM + 0x40(%rsp), %xmm10
    movdqu  F_XMM + 0x50(%rsp), %xmm11
    movdqu  F_XMM + 0x60(%rsp), %xmm12
    movdqu  F_XMM + 0x70(%rsp), %xmm13
    movdqu  F_XMM + 0x80(%rsp), %xmm14
    movdqu  F_XMM + 0x90(%rsp), %xmm15
    addq    $FRAME, %rsp
    popq    %r15
    popq    %r14
    popq    %r13
    popq    %r12
    popq    %rsi
    popq    %rdi
    popq    %rbp
    popq    %rbx
    ret
#ifdef __ELF__
    .size ProbeSaveResume, . - ProbeSaveResume
    .section .note.GNU-stack, "", @progbits
#endif
