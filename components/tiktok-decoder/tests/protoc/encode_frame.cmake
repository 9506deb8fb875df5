# encode_frame.cmake - builds a push frame with protoc and gzip, the encoders the agent did not write.
#
# Each typed message is encoded from its text form; the batch holds them as payload bytes (written
# into the batch's text form as \x escapes), is compressed with gzip, and the frame holds that.
# cmake -DPROTOC=... -DGZIP=... -DINPUT_DIR=... -DWORK_DIR=... -DOUTPUT=... -P encode_frame.cmake
cmake_minimum_required(VERSION 3.25)

file(MAKE_DIRECTORY ${WORK_DIR})

function(protoc_encode type text_file binary_file)
  execute_process(COMMAND ${PROTOC} --proto_path=${INPUT_DIR} --encode=qvtest.${type} webcast.proto
                  INPUT_FILE ${text_file} OUTPUT_FILE ${binary_file} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "protoc --encode=${type} failed for ${text_file}: ${err}")
  endif()
endfunction()

function(escaped_bytes binary_file out_var)
  file(READ ${binary_file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  set(${out_var} "${escaped}" PARENT_SCOPE)
endfunction()

set(batch_text "")
foreach(entry IN ITEMS "gift;WebcastGiftMessage" "chat;WebcastChatMessage" "like;WebcastLikeMessage"
                       "member;WebcastMemberMessage" "social;WebcastSocialMessage"
                       "subnotify;WebcastSubNotifyMessage" "viewers;WebcastRoomUserSeqMessage"
                       "control;WebcastControlMessage")
  list(GET entry 0 name)
  list(GET entry 1 type)
  protoc_encode(${type} ${INPUT_DIR}/${name}.txtpb ${WORK_DIR}/${name}.bin)
  escaped_bytes(${WORK_DIR}/${name}.bin payload)
  string(APPEND batch_text "messages { method: \"${type}\" payload: \"${payload}\" }\n")
endforeach()
string(APPEND batch_text "cursor: \"c-1\"\nfetch_interval: 1000\n")
file(WRITE ${WORK_DIR}/batch.txtpb "${batch_text}")
protoc_encode(ProtoMessageFetchResult ${WORK_DIR}/batch.txtpb ${WORK_DIR}/batch.bin)

execute_process(COMMAND ${GZIP} -n -c ${WORK_DIR}/batch.bin OUTPUT_FILE ${WORK_DIR}/batch.gz RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip failed")
endif()
escaped_bytes(${WORK_DIR}/batch.gz gz)
file(WRITE ${WORK_DIR}/frame.txtpb
     "seq_id: 11\nlog_id: 12\npayload_encoding: \"gzip\"\npayload_type: \"msg\"\npayload: \"${gz}\"\nnot_listed_fixed: 5\n")
protoc_encode(WebcastPushFrame ${WORK_DIR}/frame.txtpb ${OUTPUT})
