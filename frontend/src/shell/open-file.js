// A stored attachment or recording opened with the desktop's default application for its type.
// The shell opens only files of the data folder's attachments and recordings, and never a program.
import { invoke } from './bridge.js';
import { COMMANDS } from './commands.js';

export const openAttachmentFile = (path, call = invoke) => call(COMMANDS.openAttachmentFile, { path });
