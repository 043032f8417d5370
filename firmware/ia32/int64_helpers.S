/* Compiler support routines for 64-bit arithmetic on IA32 in the Microsoft
 * convention the compiler uses for this target: the multiply and divide
 * helpers take two 64-bit operands on the stack (first operand at [esp+4])
 * and pop them on return (ret 16); the shift helpers take the value in
 * EDX:EAX and the count in CL. All return their result in EDX:EAX. */

/* C symbols carry a leading underscore in COFF; the same file also builds as
 * 32-bit ELF for the host test that runs these routines natively. */
#if defined(_WIN32)
#define C_SYMBOL(name) _##name
#else
#define C_SYMBOL(name) name
#endif

        .text

#if defined(_WIN32)
/* @feat.00 bit 0: the object has no exception handlers (safe for SEH tables). */
        .def    @feat.00; .scl 3; .type 0; .endef
        .globl  @feat.00
        .set    @feat.00, 1
#endif

        .globl  __allmul
        .p2align 4
__allmul:
        pushl   %ebx
        movl    8(%esp), %eax           /* a.lo */
        mull    16(%esp)                /* a.lo * b.lo */
        movl    %eax, %ecx
        movl    %edx, %ebx
        movl    8(%esp), %eax
        imull   20(%esp), %eax          /* a.lo * b.hi */
        addl    %eax, %ebx
        movl    12(%esp), %eax
        imull   16(%esp), %eax          /* a.hi * b.lo */
        addl    %eax, %ebx
        movl    %ecx, %eax
        movl    %ebx, %edx
        popl    %ebx
        ret     $16

/* Quotients: push a NULL remainder pointer and the four operand words, call the C core. */
        .globl  __aulldiv
        .p2align 4
__aulldiv:
        pushl   $0
        pushl   20(%esp)
        pushl   20(%esp)
        pushl   20(%esp)
        pushl   20(%esp)
        call    C_SYMBOL(FwDivU64)
        addl    $20, %esp
        ret     $16

        .globl  __alldiv
        .p2align 4
__alldiv:
        pushl   $0
        pushl   20(%esp)
        pushl   20(%esp)
        pushl   20(%esp)
        pushl   20(%esp)
        call    C_SYMBOL(FwDivS64)
        addl    $20, %esp
        ret     $16

/* Remainders: reserve 8 bytes for the remainder and pass its address. */
        .globl  __aullrem
        .p2align 4
__aullrem:
        subl    $8, %esp
        pushl   %esp
        pushl   28(%esp)
        pushl   28(%esp)
        pushl   28(%esp)
        pushl   28(%esp)
        call    C_SYMBOL(FwDivU64)
        addl    $20, %esp
        movl    (%esp), %eax
        movl    4(%esp), %edx
        addl    $8, %esp
        ret     $16

        .globl  __allrem
        .p2align 4
__allrem:
        subl    $8, %esp
        pushl   %esp
        pushl   28(%esp)
        pushl   28(%esp)
        pushl   28(%esp)
        pushl   28(%esp)
        call    C_SYMBOL(FwDivS64)
        addl    $20, %esp
        movl    (%esp), %eax
        movl    4(%esp), %edx
        addl    $8, %esp
        ret     $16

/* Shifts: value in EDX:EAX, count in CL; counts of 64 or more shift everything out. */
        .globl  __allshl
        .p2align 4
__allshl:
        cmpb    $64, %cl
        jae     1f
        cmpb    $32, %cl
        jae     2f
        shldl   %cl, %eax, %edx
        shll    %cl, %eax
        ret
2:      movl    %eax, %edx
        xorl    %eax, %eax
        andb    $31, %cl
        shll    %cl, %edx
        ret
1:      xorl    %eax, %eax
        xorl    %edx, %edx
        ret

        .globl  __aullshr
        .p2align 4
__aullshr:
        cmpb    $64, %cl
        jae     1f
        cmpb    $32, %cl
        jae     2f
        shrdl   %cl, %edx, %eax
        shrl    %cl, %edx
        ret
2:      movl    %edx, %eax
        xorl    %edx, %edx
        andb    $31, %cl
        shrl    %cl, %eax
        ret
1:      xorl    %eax, %eax
        xorl    %edx, %edx
        ret

        .globl  __allshr
        .p2align 4
__allshr:
        cmpb    $64, %cl
        jae     1f
        cmpb    $32, %cl
        jae     2f
        shrdl   %cl, %edx, %eax
        sarl    %cl, %edx
        ret
2:      movl    %edx, %eax
        sarl    $31, %edx
        andb    $31, %cl
        sarl    %cl, %eax
        ret
1:      sarl    $31, %edx
        movl    %edx, %eax
        ret
