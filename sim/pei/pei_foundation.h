// Simulated PEI Foundation: the services table with a PPI database, notify
// dispatch and a real HOB list, plus the services pointer stored below a
// simulated IDT where PeiServicesFromIdt finds it.
//
// Notify semantics: a callback notification fires, in registration order,
// each time a PPI with its GUID is installed. When NotifyPpi registers for a
// PPI that is already installed, the callback fires at once from inside
// NotifyPpi, once per installed instance, so a late registration does not
// lose the event. Dispatch notifications are treated like callbacks.
//
// HOB list: a handoff (PHIT) HOB first and an end-of-list HOB last. CreateHob
// rounds each length up to a multiple of 8 (the HobLength it writes is the
// rounded length) so every HOB starts 8-byte aligned, fills the body with
// `hobFill`, and moves the end-of-list HOB behind the new one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pei/platform/pei_platform.h"
#include "sim/pei/low_allocator.h"

namespace sim {

class PeiFoundation {
 public:
  explicit PeiFoundation(size_t hobAreaSize = 64 * 1024);
  ~PeiFoundation();
  PeiFoundation(const PeiFoundation&) = delete;
  PeiFoundation& operator=(const PeiFoundation&) = delete;

  // The services pointer handed to the module (it lives below 4 GiB).
  CONST EFI_PEI_SERVICES** Services() const;
  // Base of the simulated IDT; the 32-bit word below it holds Services().
  uintptr_t IdtBase() const;

  // Host-side PPI database access (the same rules as the services).
  EFI_STATUS Install(const EFI_PEI_PPI_DESCRIPTOR* list);
  void Uninstall(const EFI_GUID& guid);  // removes every instance
  bool IsInstalled(const EFI_GUID& guid) const;

  // Fault: CreateHob fails with `status` from its n-th call on (1 = always),
  // or only on its n-th call.
  void FailCreateHobFrom(unsigned nthCall, EFI_STATUS status = EFI_OUT_OF_RESOURCES);
  void FailCreateHobOnly(unsigned nthCall, EFI_STATUS status = EFI_OUT_OF_RESOURCES);
  void ClearCreateHobFault() { failCreateHobFrom_ = 0; }
  // Faults of the other services: LocatePpi of one GUID fails with a status,
  // or succeeds handing out a NULL PPI; NotifyPpi fails without registering;
  // GetHobList fails and leaves the list pointer alone.
  void FailLocate(const EFI_GUID& guid, EFI_STATUS status);
  void HandOutNull(const EFI_GUID& guid);
  EFI_STATUS notifyStatus = EFI_SUCCESS;
  EFI_STATUS getHobListStatus = EFI_SUCCESS;
  // Puts a GUID HOB with `data` in the list before module code runs, as an
  // earlier module would have left it (not counted as a CreateHob call);
  // false when it does not fit.
  bool SeedGuidHob(const EFI_GUID& name, const std::vector<uint8_t>& data);
  uint8_t hobFill = 0x00;  // body bytes of a new HOB before its creator writes them

  // Records of what module code asked for.
  struct ServiceCall {
    std::string service;  // "InstallPpi", "LocatePpi", "NotifyPpi", "GetHobList", "CreateHob", "SetMem", ...
    EFI_GUID guid{};      // PPI GUID for PPI services
    uint32_t argument = 0;  // LocatePpi instance; CreateHob type << 16 | length; SetMem fill value
    EFI_STATUS status = EFI_SUCCESS;
    uint64_t address = 0;  // CreateHob: the HOB made; GetHobList: the list; SetMem: the buffer
    uint64_t size = 0;     // SetMem: bytes filled
    uint64_t seq = 0;      // position in the simulator's event order
  };
  const std::vector<ServiceCall>& Calls() const { return calls_; }
  unsigned CountCalls(const std::string& service) const;

  struct NotifyEvent {
    EFI_GUID guid;
    const EFI_PEI_NOTIFY_DESCRIPTOR* descriptor;
    EFI_STATUS status;  // what the callback returned (not set when it did not return)
    bool returned;
    uint64_t seqStart = 0;  // event order when the callback was entered
    uint64_t seqEnd = 0;    // and when it returned (0: it did not)
  };
  const std::vector<NotifyEvent>& Notifications() const { return notifications_; }

  // HOB list inspection.
  const EFI_HOB_HANDOFF_INFO_TABLE* HandOff() const;
  std::vector<const EFI_HOB_GENERIC_HEADER*> Hobs() const;  // PHIT .. end, in list order
  struct GuidHob {
    EFI_GUID name;
    uint16_t length;            // HobLength
    std::vector<uint8_t> bytes;  // the whole HOB, header included
  };
  std::vector<GuidHob> GuidHobs() const;
  std::vector<GuidHob> GuidHobs(const EFI_GUID& name) const;

  EFI_BOOT_MODE bootMode = 0;

 // Memory below 4 GiB for the services pointer and the simulated IDT.
  struct LowBlock;

 private:
  struct Registration {
    const EFI_PEI_NOTIFY_DESCRIPTOR* descriptor;
  };

  static EFI_STATUS EFIAPI InstallPpiThunk(CONST EFI_PEI_SERVICES**, CONST EFI_PEI_PPI_DESCRIPTOR*);
  static EFI_STATUS EFIAPI ReInstallPpiThunk(CONST EFI_PEI_SERVICES**, CONST EFI_PEI_PPI_DESCRIPTOR*,
                                             CONST EFI_PEI_PPI_DESCRIPTOR*);
  static EFI_STATUS EFIAPI LocatePpiThunk(CONST EFI_PEI_SERVICES**, CONST EFI_GUID*, UINTN,
                                          EFI_PEI_PPI_DESCRIPTOR**, VOID**);
  static EFI_STATUS EFIAPI NotifyPpiThunk(CONST EFI_PEI_SERVICES**, CONST EFI_PEI_NOTIFY_DESCRIPTOR*);
  static EFI_STATUS EFIAPI GetBootModeThunk(CONST EFI_PEI_SERVICES**, EFI_BOOT_MODE*);
  static EFI_STATUS EFIAPI SetBootModeThunk(CONST EFI_PEI_SERVICES**, EFI_BOOT_MODE);
  static EFI_STATUS EFIAPI GetHobListThunk(CONST EFI_PEI_SERVICES**, VOID**);
  static EFI_STATUS EFIAPI CreateHobThunk(CONST EFI_PEI_SERVICES**, UINT16, UINT16, VOID**);
  static VOID EFIAPI CopyMemThunk(VOID*, VOID*, UINTN);
  static VOID EFIAPI SetMemThunk(VOID*, UINTN, UINT8);
  static PeiFoundation& From(CONST EFI_PEI_SERVICES** services);

  EFI_STATUS InstallList(const EFI_PEI_PPI_DESCRIPTOR* list, const char* service);
  EFI_STATUS Locate(const EFI_GUID* guid, UINTN instance, EFI_PEI_PPI_DESCRIPTOR** descriptor,
                    VOID** ppi);
  EFI_STATUS Notify(const EFI_PEI_NOTIFY_DESCRIPTOR* list);
  EFI_STATUS CreateHob(uint16_t type, uint16_t length, VOID** hob);
  void FireNotifies(const EFI_PEI_PPI_DESCRIPTOR* installed);
  void RunCallback(const EFI_PEI_NOTIFY_DESCRIPTOR* notify, const EFI_PEI_PPI_DESCRIPTOR* installed);

  void Record(ServiceCall call);
  static inline PeiFoundation* active_ = nullptr;  // for SetMem, which gets no services pointer

  LowBlock* low_ = nullptr;
  EFI_PEI_SERVICES table_{};
  // 8-byte aligned storage of the HOB list, below 4 GiB and in whole pages so
  // that the IA32 image can be handed pointers into it.
  std::vector<uint64_t, LowAllocator<uint64_t>> hobArea_;
  std::vector<const EFI_PEI_PPI_DESCRIPTOR*> ppis_;
  std::vector<Registration> notifies_;
  std::vector<ServiceCall> calls_;
  std::vector<std::pair<EFI_GUID, EFI_STATUS>> locateFaults_;
  std::vector<EFI_GUID> nullPpis_;
  std::vector<NotifyEvent> notifications_;
  unsigned createHobCalls_ = 0;
  unsigned failCreateHobFrom_ = 0;  // 0: no fault
  unsigned failCreateHobUntil_ = 0;  // last failing call, 0: no end
  EFI_STATUS failCreateHobStatus_ = EFI_OUT_OF_RESOURCES;
};

}  // namespace sim
