// __chkstk: called by the compiler in front of a stack frame larger than a
// page, with the frame size in RAX. Touches each page of the new frame from
// the top down, as a guard-page scheme expects; preserves every register.

    .text
    .globl __chkstk
    .p2align 4
__chkstk:
    pushq   %rcx
    pushq   %rax
    leaq    24(%rsp), %rcx          // the caller's RSP
1:  cmpq    $0x1000, %rax
    jb      2f
    subq    $0x1000, %rcx
    testb   $0, (%rcx)
    subq    $0x1000, %rax
    jmp     1b
2:  subq    %rax, %rcx
    testb   $0, (%rcx)
    popq    %rax
    popq    %rcx
    ret
