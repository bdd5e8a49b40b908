"""Numbers of the wire: handshake constants, encryption modes, caps and command codes.

Every constant the server and its self-tests put on the wire lives here once. The
handshake magic and the connection key are fixed for this project and shared with the
clients by value, never by code.
"""

# The 32-bit value a client sends first and the server echoes; both as big-endian int32.
HANDSHAKE_MAGIC = 0x51535456

# Client versions the server accepts, as a comma-separated text.
DEFAULT_ACCEPTED_VERSIONS = "6.2"

# The Blowfish key of every body on a Blowfish port until an encrypted login (or a
# transfer connection's attach message) replaces it with the user's key.
CONNECTION_KEY = b"7QRdx428mn5T3KWZ"

# Encryption modes announced in the handshake.
MODE_PLAIN = 0
MODE_BLOWFISH = 1
MODE_SSL = 2
KNOWN_MODES = (MODE_PLAIN, MODE_BLOWFISH, MODE_SSL)

# Fields of the handshake that the clients read but do not use. Fixed, recognisable
# values: a client that reads a field of the wrong width or order gets visibly wrong data.
# The "raw" fields travel as four little-endian bytes.
HANDSHAKE_RAW_1 = 0x04030201          # after the accepted-versions text
HANDSHAKE_TEXT = "QST test server"    # after the encryption mode
HANDSHAKE_RAW_2 = 0x08070605          # after that text
HANDSHAKE_INT = 0                     # last field before the client's version
DEFAULT_SERVER_WORD_1 = 6             # kept by the client session, not interpreted
DEFAULT_SERVER_WORD_2 = 2
DEFAULT_SERVER_VALUE = 0x00000001     # raw four bytes handed to the caller of connect
DEFAULT_SERVER_EXTENSION = 0          # nonzero: some replies carry extra fields

# Frame header: wire length, uncompressed length, compressed flag (big-endian int32 each).
FRAME_HEADER_SIZE = 12
# Largest body the server accepts or expands, unless configured otherwise. A peer's
# length beyond it closes the connection before anything is allocated.
DEFAULT_MAX_FRAME = 64 * 1024 * 1024
# Largest file body (a package) the server accepts or expands, unless configured otherwise.
DEFAULT_MAX_BODY = 256 * 1024 * 1024
# Most elements a list in a request may have: far more than any client sends, and few
# enough that a hostile frame cannot make the server build tens of millions of records.
MAX_LIST_COUNT = 1 << 20
# Bodies shorter than this travel uncompressed.
DEFAULT_MIN_COMPRESS = 1024
BLOWFISH_BLOCK = 8
USER_KEY_SIZE = 16

# Cap on texts read during the handshake (the client's version) and on the CA text.
MAX_HANDSHAKE_TEXT = 4096

# Whole days between the OLE date origin (1899-12-30) and a date, and milliseconds of a day.
MS_PER_DAY = 86_400_000

# Status of a reply: 0 success; the test server reports every refusal with the general
# failure code and a message that tells what went wrong.
STATUS_OK = 0
STATUS_FAILED = 1

# Command codes, by name. Codes the server does not implement answer STATUS_FAILED.
# The one-byte message 0 closes a get transaction; it gets no reply.
CMD_END_TRANSACTION = 0
CMD_LOGIN = 1
CMD_PLUGIN_LIST = 2
CMD_LIST_SUB_ITEMS = 3
CMD_CREATE_PROJECT = 4
CMD_DELETE = 5
CMD_RENAME = 6
CMD_RECOVER = 7
CMD_SHARE = 8
CMD_SHARE_PROJECT = 9
CMD_PIN = 16
CMD_UNPIN = 17
CMD_BRANCH = 18
CMD_MOVE = 19
CMD_CHANGE_PASSWORD = 20
CMD_CHECK_OUT_STATUS = 21
CMD_SHARING_PROJECTS = 22
CMD_FILE_PROPERTIES = 23
CMD_PROJECT_PROPERTIES = 24
CMD_DELETED_ITEMS = 25
CMD_PURGE = 32
CMD_LABEL = 33
CMD_FILE_HISTORY = 34
CMD_PROJECT_HISTORY = 35
CMD_WEB_PROJECTS = 37
CMD_GET_FILE = 38
CMD_ADD_FILE = 40
CMD_UNDO_CHECK_OUT = 43
CMD_DATABASE_ALIASES = 44
CMD_DEPLOY_WEB_PROJECT = 48
CMD_LOGIN_ENCRYPTED = 49
CMD_PLUGIN_EXISTS = 51
CMD_PROJECT_EXISTS = 52
CMD_PLUGIN_ITEM_STATES = 53
CMD_PLUGIN_VERSION = 54
CMD_PLUGIN_SUB_ITEMS = 55
CMD_PLUGIN_CHANGES = 56
CMD_PROJECT_TREE = 59
CMD_PLUGIN_LABEL_VERSION = 60
CMD_GET_FILE_VERSION = 61
CMD_GET_FILE_BY_DATE = 62
CMD_DELIVER_PACKAGE = 64
CMD_GET_PACKAGE = 65
CMD_CHECK_ITEMS_EXIST = 66
CMD_FILES_INFO = 67
CMD_FILES_STATUS = 68
CMD_CHECK_OUT_CODES = 69        # second step of a check-out, no code byte, no reply
CMD_FILES_AT_VERSION = 70
CMD_FILES_AT_DATE = 71
CMD_CHECK_OUT = 72
CMD_CHECK_OUT_CODES_WAIT = 73   # the same body as 69, answered
CMD_CHECK_IN = 80
CMD_COMPLETE_CHECK_IN = 81
CMD_PRE_OPERATION = 82
CMD_ATTACH_TRANSFER = 96
CMD_SHARE_PROJECT_BY_VERSION = 99
CMD_FILES_INFO_EXTENDED = 100
CMD_CHECKED_OUT_ITEMS = 101
CMD_PLUGIN_LABEL_DATE = 112
