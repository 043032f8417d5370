/* memcpy and memset for the freestanding image: the compiler emits calls to
 * them for structure copies and zero fills. Written with string instructions
 * so the compiler cannot turn their bodies back into calls to themselves. */
#include <stddef.h>

void* memcpy(void* Destination, const void* Source, size_t Length) {
  void* Result = Destination;
  __asm__ __volatile__("cld; rep movsb"
                       : "+D"(Destination), "+S"(Source), "+c"(Length)
                       :
                       : "memory", "cc");
  return Result;
}

void* memset(void* Buffer, int Value, size_t Length) {
  void* Result = Buffer;
  __asm__ __volatile__("cld; rep stosb"
                       : "+D"(Buffer), "+c"(Length)
                       : "a"(Value)
                       : "memory", "cc");
  return Result;
}
