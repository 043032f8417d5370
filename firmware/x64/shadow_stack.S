// Shadow-stack access for the jump-context routines. Both functions act on
// the shadow stack of their caller: the entry that the call itself pushed is
// accounted for, so the result is as if the instruction ran in the caller.

    .text

// UINT64 EFIAPI ReadShadowStackPointer(VOID)
// RDSSPQ is a no-op while shadow stacks are off, which leaves the 0 in RAX.
    .globl ReadShadowStackPointer
    .p2align 4
ReadShadowStackPointer:
    xorl    %eax, %eax
    rdsspq  %rax
    testq   %rax, %rax
    jz      1f
    addq    $8, %rax                // above this call's own entry
1:  ret

// VOID EFIAPI IncrementShadowStackPointer(UINTN Count)
// Drops this call's own entry as well and leaves by a jump, since a RET would
// no longer find its entry. INCSSPQ takes at most 255 entries at a time.
// CR4.CET can be set with shadow stacks off (indirect-branch tracking alone);
// INCSSPQ then raises #UD, so with no shadow stack (RDSSPQ leaves 0) there is
// nothing to drop and the call returns normally.
    .globl IncrementShadowStackPointer
    .p2align 4
IncrementShadowStackPointer:
    xorl    %eax, %eax
    rdsspq  %rax
    testq   %rax, %rax
    jnz     0f
    ret
0:  popq    %rdx
    incq    %rcx
1:  cmpq    $255, %rcx
    jbe     2f
    movl    $255, %eax
    incsspq %rax
    subq    $255, %rcx
    jmp     1b
2:  incsspq %rcx
    jmpq    *%rdx
