// Our own layer in place of the Windows platform services.
namespace platform {}
