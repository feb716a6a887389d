// Runs Khronos' glTF-Validator over the files named on the command line and
// prints one JSON line per file: its name, the counts of errors, warnings,
// infos and hints, and every message.
'use strict';
const fs = require('fs');
const validator = require('gltf-validator');

(async () => {
    for (const file of process.argv.slice(2)) {
        const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)));
        const issues = report.issues;
        console.log(JSON.stringify({
            file,
            errors: issues.numErrors,
            warnings: issues.numWarnings,
            infos: issues.numInfos,
            hints: issues.numHints,
            messages: issues.messages.map((m) => `${m.code} ${m.message} ${m.pointer || ''}`),
        }));
    }
})().catch((error) => {
    console.error(error);
    process.exit(1);
});
